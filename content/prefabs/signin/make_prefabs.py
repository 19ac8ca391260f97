#!/usr/bin/env python3
"""Writes the sign-in screens' prefabs (content/prefabs/signin/*.json) from one description.

Each screen has a portrait form laid out for a 1080x1920 canvas and a landscape form for
1920x1080; the reset screen and the sign-up gate have one form that fits both. Positions are
reference pixels from the centre, y up. Run it after changing a layout here; the JSON files are
what the app reads.
"""
import argparse
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

BG = "#0b1430"
ORANGE = "#ff5a36"
DARK = "#1c2a55"
FIELD = "#ffffff"
GREY = "#8a93b0"


def rect(x, y, w, h, anchor=(0.5, 0.5)):
    return {"anchorMin": list(anchor), "anchorMax": list(anchor), "pos": [x, y], "size": [w, h]}


def label(name, x, y, w, h, term=None, size=34, color="#ffffff", align=1, valign=1, id=None,
          text=None, rich=False):
    fields = {"fontSize": size, "color": color, "alignment": align, "verticalAlignment": valign,
              "raycastTarget": False}
    if term:
        fields["term"] = term
    if text is not None:
        fields["text"] = text
    comp = {"type": "RichTextLabel" if rich else "Label", "fields": fields}
    if id:
        comp["id"] = id
    return {"name": name, "rect": rect(x, y, w, h), "components": [comp]}


def button(name, x, y, w, h, term, color=ORANGE, id=None, text_color="#ffffff", size=36,
           anchor=(0.5, 0.5), active=None):
    comp = {"type": "Button"}
    if id:
        comp["id"] = id
    node = {"name": name, "rect": rect(x, y, w, h, anchor),
            "components": [{"type": "Image", "fields": {"color": color}}, comp],
            "children": [dict(label("Text", 0, 0, w, h, term, size, text_color), rect={"stretch": True})]}
    if active is not None:
        node["active"] = active
    return node


def link(name, x, y, w, h, term, id=None, size=30):
    return button(name, x, y, w, h, term, color="#00000000", id=id, text_color="#9fb4ff", size=size)


def back_button(id):
    return button("BackButton", 110, -80, 180, 90, "LANDING_BACK", color=DARK, id=id, size=32,
                  anchor=(0, 1))


def field(name, x, y, w, h, id, placeholder_term, content_type=5, next_id=None):
    text_id, ph_id = id + "Text", id + "Placeholder"
    return {"name": name, "rect": rect(x, y, w, h),
            "components": [{"type": "Image", "fields": {"color": FIELD, "raycastTarget": True}},
                           {"type": "InputField", "id": id,
                            "fields": {"textComponent": {"ref": text_id},
                                       "placeholder": {"ref": ph_id},
                                       "contentType": content_type, "characterLimit": 254,
                                       "nextField": {"ref": next_id} if next_id else None}}],
            "children": [
                {"name": "Text", "rect": {"stretch": True},
                 "components": [{"type": "Label", "id": text_id,
                                 "fields": {"fontSize": 34, "color": "#111111", "alignment": 0,
                                            "verticalAlignment": 1, "raycastTarget": False}}]},
                {"name": "Placeholder", "id": ph_id, "rect": {"stretch": True},
                 "components": [{"type": "Label",
                                 "fields": {"fontSize": 32, "color": GREY, "alignment": 0,
                                            "verticalAlignment": 1, "raycastTarget": False,
                                            "term": placeholder_term}}]}]}


def mark(name, x, y, id, ok):
    node = label(name, x, y, 70, 70, text="✓" if ok else "✗", size=52,
                 color="#3ad07a" if ok else "#ff6060")
    node["id"] = id
    node["active"] = False
    return node


def screen(name, id, component, children, active=False):
    # The background fills the whole screen; the controls keep to the safe area, clear of a notch
    # or a gesture bar.
    safe = {"name": "Safe", "rect": {"stretch": True}, "components": [{"type": "SafeArea"}],
            "children": children}
    return {"name": name, "id": id, "active": active, "rect": {"stretch": True},
            "components": [{"type": "Image", "fields": {"color": BG, "raycastTarget": True}}, component],
            "children": [safe]}


# ------------------------------------------------------------------ login

def login(suffix, land):
    # Landscape: the texts in a left column, the form in a right one.
    tx, fx = (-480, 400) if land else (0, 0)
    fw = 760 if land else 840
    ty = 200 if land else 560
    y = (lambda p, l: l if land else p)
    children = [
        back_button("loginBack"),
        label("Title", tx, ty, 800, 100, "LOGIN_TITLE", 56),
        label("Subtitle", tx, ty - 130, 800, 140, "LOGIN_SUBTITLE", 32, "#c9d2f0"),
        field("LoginEmailField", fx, y(240, 260), fw, 110, "loginField", "EMAIL_PLACEHOLDER"),
        mark("LoginTick", fx + fw / 2 + 50, y(240, 260), "loginTick", True),
        mark("LoginCross", fx + fw / 2 + 50, y(240, 260), "loginCross", False),
        label("LoginError", fx, y(150, 170), fw, 60, None, 28, "#ff8a8a", id="loginError"),
        button("LoginSendButton", fx, y(20, 60), 672 if not land else 600, 120, "LOGIN_SEND",
               id="loginSend"),
        link("LoginForgotButton", fx, y(-110, -60), 672, 80, "LOGIN_FORGOT", id="loginForgot"),
        button("LoginToSignUpButton", fx, y(-240, -180), 672 if not land else 600, 110,
               "LOGIN_TO_SIGNUP", color=DARK, id="loginToSignup", size=32),
        link("LoginSkipButton", fx, y(-370, -300), 672, 80, "LOGIN_SKIP", id="loginSkip"),
    ]
    comp = {"type": "loginScreen", "fields": {
        "loginText": {"ref": "loginField"}, "loginTextTick": {"ref": "loginTick"},
        "loginTextCross": {"ref": "loginCross"}, "loginButton": {"ref": "loginSend"},
        "signupButton": {"ref": "loginToSignup"}, "skipButton": {"ref": "loginSkip"},
        "signUpPanel": None, "loginApp": None, "resetButton": {"ref": "loginForgot"},
        "backButton": {"ref": "loginBack"}, "errorText": {"ref": "loginError"}}}
    return screen("LoginSubscreen" + suffix, "login", comp, children)


# ------------------------------------------------------------------ sign-up

def signup(suffix, land):
    tx, fx = (-480, 400) if land else (0, 0)
    fw = 760 if land else 840
    ty = 220 if land else 660
    y = (lambda p, l: l if land else p)
    toggle_y = y(80, 50)
    children = [
        back_button("signupBack"),
        label("Title", tx, ty, 800, 100, "SIGNUP_TITLE", 56),
        label("Subtitle", tx, ty - 130, 800, 140, "SIGNUP_SUBTITLE", 32, "#c9d2f0"),
        field("SignUpEmailField", fx, y(420, 400), fw, 110, "signupField", "EMAIL_PLACEHOLDER",
              next_id="confirmField"),
        mark("SignUpTick", fx + fw / 2 + 50, y(420, 400), "signupTick", True),
        mark("SignUpCross", fx + fw / 2 + 50, y(420, 400), "signupCross", False),
        field("SignUpConfirmField", fx, y(280, 270), fw, 110, "confirmField",
              "EMAIL_CONFIRM_PLACEHOLDER"),
        mark("SignUpConfirmTick", fx + fw / 2 + 50, y(280, 270), "confirmTick", True),
        mark("SignUpConfirmCross", fx + fw / 2 + 50, y(280, 270), "confirmCross", False),
        label("SignUpError", fx, y(190, 185), fw, 56, None, 28, "#ff8a8a", id="signupError"),
        {"name": "AllowSpamToggle", "rect": rect(fx - fw / 2 + 40, toggle_y, 70, 70),
         "components": [{"type": "Image", "fields": {"color": FIELD}},
                        {"type": "Toggle", "id": "spamToggle",
                         "fields": {"graphic": {"ref": "spamCheck"}}}],
         "children": [{"name": "Check", "rect": rect(0, 0, 50, 50),
                       "components": [{"type": "Image", "id": "spamCheck",
                                       "fields": {"color": ORANGE, "raycastTarget": False}}]}]},
        dict(label("AllowSpamText", fx + 50, toggle_y, fw - 100, 90, "SIGNUP_ALLOW_SPAM", 28,
                   "#c9d2f0", align=0)),
        link("SignUpPrivacyButton", fx - fw / 4, y(-30, -50), fw / 2 - 10, 70, "SIGNUP_PRIVACY",
             id="signupPrivacy", size=28),
        link("SignUpTermsButton", fx + fw / 4, y(-30, -50), fw / 2 - 10, 70, "SIGNUP_TERMS",
             id="signupTerms", size=28),
        button("SignUpSendButton", fx, y(-160, -170), 672 if not land else 600, 120, "SIGNUP_SEND",
               id="signupSend"),
        button("SignUpToLoginButton", fx, y(-300, -300), 672 if not land else 600, 110,
               "SIGNUP_TO_LOGIN", color=DARK, id="signupToLogin", size=32),
    ]
    comp = {"type": "signUpScreen", "fields": {
        "loginText": {"ref": "signupField"}, "loginTextTick": {"ref": "signupTick"},
        "loginTextCross": {"ref": "signupCross"}, "loginTextConfirm": {"ref": "confirmField"},
        "loginTextConfirmTick": {"ref": "confirmTick"},
        "loginTextConfirmCross": {"ref": "confirmCross"},
        "loginButton": {"ref": "signupToLogin"}, "signupButton": {"ref": "signupSend"},
        "loginPanel": None,
        "EMAIL_ALREADY_USED_TITLE": "EMAIL_ALREADY_USED_TITLE",
        "EMAIL_ALREADY_USED_PROMPT": "EMAIL_ALREADY_USED_PROMPT",
        "EMAIL_ALREADY_USED_OK": "EMAIL_ALREADY_USED_OK",
        "m_allowSpamToggle": {"ref": "spamToggle"}, "privacyButton": {"ref": "signupPrivacy"},
        "termsButton": {"ref": "signupTerms"}, "backButton": {"ref": "signupBack"},
        "errorText": {"ref": "signupError"}}}
    return screen("SignupSubscreen" + suffix, "signup", comp, children)


# ------------------------------------------------------------------ verification

def verification(suffix, land):
    tx, fx = (-480, 400) if land else (0, 0)
    y = (lambda p, l: l if land else p)
    row_y = y(300, 330)
    step = 130 if land else 150
    box_w, box_h = (110, 140) if land else (120, 150)
    boxes = []
    for i in range(6):
        bx = fx + (i - 2.5) * step
        boxes.append({
            "name": "CodeBox%d" % (i + 1), "rect": rect(bx, row_y, box_w, box_h),
            "components": [{"type": "Image", "fields": {"color": DARK}},
                           {"type": "InputField", "id": "box%d" % i,
                            "fields": {"interactable": False, "transition": 0,
                                       "textComponent": {"ref": "boxText%d" % i},
                                       "characterLimit": 1}},
                           {"type": "JumpToNextInputField",
                            "fields": {"purpleHighlight": {"ref": "boxHighlight%d" % i}}}],
            "children": [
                {"name": "Text", "rect": {"stretch": True},
                 "components": [{"type": "Label", "id": "boxText%d" % i,
                                 "fields": {"fontSize": 64, "color": "#ffffff", "alignment": 1,
                                            "verticalAlignment": 1, "raycastTarget": False}}]},
                {"name": "Highlight", "id": "boxHighlight%d" % i, "active": False,
                 "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                          "pos": [0, 0], "size": [0, 10]},
                 "components": [{"type": "Image",
                                 "fields": {"color": "#a05aff", "raycastTarget": False}}]}]})
    hidden = {"name": "VerifyCodeInput", "rect": rect(fx, row_y, step * 6, box_h + 20),
              "components": [{"type": "Image", "fields": {"color": "#00000000", "raycastTarget": True}},
                             {"type": "InputField", "id": "realInput",
                              "fields": {"transition": 0, "editFilter": {"ref": "codeFilter"}}},
                             {"type": "JumpToNextInputField", "fields": {"purpleHighlight": None}},
                             {"type": "BlockDuplicateCharacterFilter", "id": "codeFilter",
                              "fields": {"myVerificationScreen": {"ref": "verification"}}}]}
    sent_popup = {
        "name": "EmailSentPopup", "id": "emailSent", "active": False, "rect": {"stretch": True},
        "components": [{"type": "Image", "fields": {"color": "#000000b0", "raycastTarget": True}}],
        "children": [{"name": "Panel", "rect": rect(0, 0, 860, 380),
                      "components": [{"type": "Image", "fields": {"color": "#ffffff"}}],
                      "children": [
                          label("Text", 0, 70, 760, 160, "VERIFICATION_EMAIL_SENT", 34, "#111111",
                                rich=True),
                          button("EmailSentOkButton", 0, -110, 300, 100, "POPUP_OK",
                                 id="emailSentOk")]}]}
    # The step line hangs from the top edge: a notch's shorter safe area keeps it in view.
    bar_y = y(-100, -70)
    children = [
        {"name": "SignUpProgress", "id": "signupBar", "active": False,
         "rect": rect(tx, bar_y, 700, 50, anchor=(0.5, 1)),
         "components": [], "children": [label("Text", 0, 0, 700, 50, "VERIFICATION_PROGRESS_SIGNUP", 28,
                                              "#9fb4ff")]},
        {"name": "LoginProgress", "id": "loginBar", "active": False,
         "rect": rect(tx, bar_y, 700, 50, anchor=(0.5, 1)),
         "components": [], "children": [label("Text", 0, 0, 700, 50, "VERIFICATION_PROGRESS_LOGIN", 28,
                                              "#9fb4ff")]},
        label("Title", tx, y(660, 330), 800, 100, "VERIFICATION_TITLE", 56),
        label("Body", tx, y(560, 200), 800, 80, "VERIFICATION_BODY", 32, "#c9d2f0"),
        label("Email", tx, y(490, 120), 800, 60, None, 34, "#ffffff", id="emailLabel"),
    ] + boxes + [
        hidden,
        button("VerifyButton", fx, y(110, 130), 600, 120, "VERIFICATION_VERIFY", id="verifyBtn"),
        link("ResendButton", fx, y(-20, 10), 672, 80, "VERIFICATION_RESEND", id="resendBtn"),
        label("ResendCountdown", fx, y(-20, 10), 760, 50, None, 28, GREY, id="resendWait"),
        button("VerifyLogOutButton", fx, y(-220, -180), 600, 110, "VERIFICATION_BACK",
               color=DARK, id="verifyBack", size=32),
        label("Hint", fx, y(-340, -290), 800, 100, "VERIFICATION_HINT", 26, GREY),
        sent_popup,
    ]
    comp = {"type": "verificationScreen", "id": "verification", "fields": {
        "logOut": {"ref": "verifyBack"}, "codeVerify": {"ref": "verifyBtn"},
        "emailText": {"ref": "emailLabel"}, "popupEmailSent": {"ref": "emailSent"},
        "loginProgressBar": {"ref": "loginBar"}, "signUpProgressBar": {"ref": "signupBar"},
        "INVALID_CODE_TITLE": "INVALID_CODE_TITLE", "INVALID_CODE_BODY": "INVALID_CODE_BODY",
        "TRY_LATER_OK": "TRY_LATER_OK",
        "passCodeInputFields": [{"ref": "box%d" % i} for i in range(6)],
        "realCodeInput": {"ref": "realInput"}, "resendButton": {"ref": "resendBtn"},
        "popupEmailSentClose": {"ref": "emailSentOk"},
        "resendCountdownText": {"ref": "resendWait"}, "RESEND_WAIT": "VERIFICATION_RESEND_WAIT",
        "resendCooldownSeconds": 30}}
    return screen("Verification" + suffix, "verificationRoot", comp, children)


# ------------------------------------------------------------------ profile

def profile(suffix, land):
    tx = -480 if land else 0
    y = (lambda p, l: l if land else p)
    names = [("ProfileInboxButton", "PROFILE_INBOX", "pInbox", DARK),
             ("ProfileHelpButton", "PROFILE_HELP", "pHelp", DARK),
             ("ProfilePrivacyButton", "PROFILE_PRIVACY", "pPrivacy", DARK),
             ("ProfileTermsButton", "PROFILE_TERMS", "pTerms", DARK),
             ("ProfileLogoutButton", "PROFILE_LOGOUT", "pLogout", ORANGE),
             ("ProfileDeleteButton", "PROFILE_DELETE", "pDelete", "#8a2330")]
    buttons = []
    for i, (name, term, id, color) in enumerate(names):
        if land:
            bx, by = 400, 330 - i * 125
        else:
            bx, by = 0, 300 - i * 135
        buttons.append(button(name, bx, by, 640 if land else 672, 105 if land else 115, term,
                              color=color, id=id, size=32))
    children = [
        back_button("pBack"),
        label("Title", tx, y(680, 250), 800, 100, "PROFILE_TITLE", 56),
        label("SignedInAs", tx, y(570, 120), 800, 50, "PROFILE_SIGNED_IN_AS", 30, "#c9d2f0"),
        label("UserEmail", tx, y(500, 50), 800, 60, None, 36, "#ffffff", id="pEmail", rich=True),
    ] + buttons + [
        label("Version", tx, y(-820, -420), 800, 50, None, 26, GREY, id="pVersion", rich=True),
    ]
    comp = {"type": "screenProfile", "fields": {
        "logoutButton": {"ref": "pLogout"}, "backButton": {"ref": "pBack"},
        "helpButton": {"ref": "pHelp"}, "deleteUserButton": {"ref": "pDelete"},
        "privacyButton": {"ref": "pPrivacy"}, "agreementButton": {"ref": "pTerms"},
        "inboxButton": {"ref": "pInbox"}, "versionNumberText": {"ref": "pVersion"},
        "userIdText": {"ref": "pEmail"},
        "DELETE_USER_INFO": "DELETE_USER_INFO", "DELETE_USER_PROMPT": "DELETE_USER_PROMPT",
        "DELETE_USER_OK": "DELETE_USER_OK", "DELETE_USER_CANCEL": "DELETE_USER_CANCEL",
        "LOGOUT_USER_INFO": "LOGOUT_USER_INFO", "LOGOUT_USER_PROMPT": "LOGOUT_USER_PROMPT"}}
    return screen("Logout" + suffix, "profileRoot", comp, children)


# ------------------------------------------------------------------ reset and gate (one form)

def reset():
    form = {"name": "ResetForm", "id": "resetForm", "rect": {"stretch": True}, "components": [],
            "children": [
                label("Title", 0, 380, 900, 100, "RESET_TITLE", 56),
                label("Body", 0, 270, 900, 120, "RESET_BODY", 32, "#c9d2f0"),
                field("ResetEmailField", 0, 140, 840, 110, "resetField", "EMAIL_PLACEHOLDER"),
                label("ResetError", 0, 55, 840, 56, None, 28, "#ff8a8a", id="resetError"),
                button("ResetSendButton", 0, -60, 672, 120, "RESET_SEND", id="resetSend"),
                button("ResetBackButton", 0, -200, 672, 110, "RESET_BACK", color=DARK,
                       id="resetBack", size=32)]}
    sent = {"name": "ResetSent", "id": "resetSent", "active": False, "rect": {"stretch": True},
            "components": [],
            "children": [
                label("Title", 0, 300, 900, 100, "RESET_SENT_TITLE", 52),
                label("Body", 0, 150, 900, 160, "RESET_SENT_BODY", 32, "#c9d2f0", rich=True),
                button("ResetSentBackButton", 0, -40, 672, 120, "RESET_BACK_TO_LOGIN",
                       id="resetSentBack")]}
    comp = {"type": "screenReset", "fields": {
        "clickReset": {"ref": "resetSend"}, "errorText": {"ref": "resetError"},
        "loginText": {"ref": "resetField"}, "backButton": {"ref": "resetBack"},
        "resetConfirmationPanel": {"ref": "resetSent"}, "resetPassPanel": {"ref": "resetForm"},
        "confirmationBackButton": {"ref": "resetSentBack"}}}
    return screen("ResetScreen", "resetRoot", comp, [form, sent])


def try_signup():
    rows = [("GateSignUpButton", "LANDING_SIGNUP", "gSignup", ORANGE, 170),
            ("GateLoginButton", "LANDING_LOGIN", "gLogin", DARK, 50),
            ("GateInboxButton", "LANDING_INBOX", "gInbox", DARK, -70)]
    children = [back_button("gBack"),
                label("Title", 0, 400, 900, 100, "GATE_TITLE", 56),
                label("Body", 0, 290, 900, 120, "TRY_SIGNUP_BODY", 32, "#c9d2f0")]
    for name, term, id, color, by in rows:
        children.append(button(name, 0, by, 672, 105, term, color=color, id=id))
    children += [link("GateSupportButton", 0, -190, 672, 70, "TRY_SIGNUP_SUPPORT", id="gSupport"),
                 link("GatePrivacyButton", -180, -290, 340, 70, "SIGNUP_PRIVACY", id="gPrivacy",
                      size=28),
                 link("GateTermsButton", 180, -290, 340, 70, "SIGNUP_TERMS", id="gTerms", size=28)]
    comp = {"type": "screenTrySignUp", "fields": {
        "backButton": {"ref": "gBack"}, "signupButton": {"ref": "gSignup"},
        "supportButton": {"ref": "gSupport"}, "privacyButton": {"ref": "gPrivacy"},
        "agreementButton": {"ref": "gTerms"}, "loginButton": {"ref": "gLogin"},
        "inboxButton": {"ref": "gInbox"}}}
    return screen("TrySignUpScreen", "gateRoot", comp, children)


def files():
    out = {}
    for form, land in (("portrait", False), ("landscape", True)):
        suffix = "L" if land else "P"
        out["login_%s.json" % form] = login(suffix, land)
        out["signup_%s.json" % form] = signup(suffix, land)
        out["verification_%s.json" % form] = verification(suffix, land)
        out["profile_%s.json" % form] = profile(suffix, land)
    out["reset.json"] = reset()
    out["try_signup.json"] = try_signup()
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=HERE, help="folder to write to (default: this folder)")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail when a file differs from what would be written")
    args = parser.parse_args()
    stale = []
    for name, root in files().items():
        text = json.dumps({"root": root}, indent=1, ensure_ascii=False) + "\n"
        path = os.path.join(args.out, name)
        if args.check:
            if not os.path.exists(path) or open(path, encoding="utf-8").read() != text:
                stale.append(name)
            continue
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    if stale:
        raise SystemExit("out of date: " + " ".join(stale))


if __name__ == "__main__":
    main()
