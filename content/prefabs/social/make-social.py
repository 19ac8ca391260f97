#!/usr/bin/env python3
"""Writes social.json, the hub's social layer: bottom bar, profile button, friends screen, friend
profile and settings panel, own profile with account settings, and the social popup.

Layouts use anchors relative to their parent so that every screen fits phones and tablets in both
orientations; fixed sizes are kept for rows, buttons and pictures. Run it after changing the
layout: python3 content/prefabs/social/make-social.py
"""
import argparse
import json
import os

BG = "#0c0c12"
PANEL = "#1a1a26"
ROW = "#232333"
ACCENT = "#6c5ce7"
TEXT = "#ffffff"
GREY = "#9a9aa8"
GREEN = "#2ecc71"
ORANGE = "#f39c12"
RED = "#e74c3c"
AVATARS = [f"avatar_{i:02d}" for i in range(1, 13)]


def rect(amin, amax, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "pos": list(pos), "size": list(size)}


def fill(left=0, right=0, bottom=0, top=0):
    """Stretches over the parent less the given margins."""
    return rect((0, 0), (1, 1), ((left - right) / 2, (bottom - top) / 2),
                (-(left + right), -(bottom + top)))


def top_band(height, offset=0, left=0, right=0):
    return rect((0, 1), (1, 1), ((left - right) / 2, -offset), (-(left + right), height), (0.5, 1))


def bottom_band(height, offset=0, left=0, right=0):
    return rect((0, 0), (1, 0), ((left - right) / 2, offset), (-(left + right), height), (0.5, 0))


def at(ax, ay, x, y, w, h, pivot=None):
    return rect((ax, ay), (ax, ay), (x, y), (w, h), pivot or (ax, ay))


def obj(name, r, components=None, children=None, active=True, oid=None):
    o = {"name": name, "rect": r}
    if oid:
        o["id"] = oid
    if not active:
        o["active"] = False
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def image(color, sprite=None, raycast=False):
    fields = {"color": color}
    if sprite:
        fields["sprite"] = sprite
    if raycast:
        fields["raycastTarget"] = True
    return {"type": "Image", "fields": fields}


def label(term=None, size=40, color=TEXT, align=1, text=None, cid=None):
    fields = {"color": color, "fontSize": size, "alignment": align, "verticalAlignment": 1}
    if term:
        fields["term"] = term
    if text is not None:
        fields["text"] = text
    c = {"type": "Label", "fields": fields}
    if cid:
        c["id"] = cid
    return c


def text_obj(name, r, term=None, size=40, color=TEXT, align=1, oid=None, text=None):
    return obj(name, r, [label(term, size, color, align, text)], oid=oid)


def button(name, r, term=None, color=ACCENT, size=40, oid=None, children=None, active=True,
           text_color=TEXT):
    kids = []
    if term:
        kids.append(text_obj("Text", fill(10, 10, 0, 0), term, size, text_color))
    kids += children or []
    return obj(name, r, [image(color, raycast=True), {"type": "Button"}], kids, active, oid)


def ref(i):
    return {"ref": i}


def spinner(name, r, oid=None, active=False):
    return obj(name, r, [image("#ffffffc0", "media/ui/wheel.png"),
                         {"type": "SpinningWheelScript", "fields": {"rotationSpeed": 240}}],
               active=active, oid=oid)


def vertical_list(name, oid, spacing=16, children=None, active=True, padding=0):
    return obj(name, top_band(0), [{"type": "VerticalLayoutGroup", "fields": {
        "spacing": spacing, "controlChildWidth": True, "fitHeight": True,
        "paddingTop": padding, "paddingBottom": padding, "paddingLeft": padding,
        "paddingRight": padding}}], children, active, oid)


def scroll(name, r, content, oid=None, smart_id=None, active=True, horizontal=False):
    comps = [image("#00000000", raycast=True), {"type": "Mask"},
             {"type": "ScrollRect", "id": oid + "Scroll" if oid else None,
              "fields": {"content": ref(content["id"]), "horizontal": horizontal,
                         "vertical": not horizontal}}]
    if comps[2]["id"] is None:
        del comps[2]["id"]
    if smart_id:
        # Without its scroll view the component leaves placement to the screen (top first).
        comps.append({"type": "smartScrollRect", "id": smart_id})
    return obj(name, r, comps, [content], active, oid)


def header(title_term, back_id=None, back_term="SOCIAL_BACK", extra=None):
    kids = [text_obj("Title", fill(180, 180, 0, 0), title_term, 52)]
    if back_id:
        kids.append(button("BackButton", at(0, 0.5, 30, 0, 140, 100, (0, 0.5)), back_term,
                           ROW, 34, oid=back_id))
    kids += extra or []
    return obj("Header", top_band(160), [image(PANEL)], kids)


def avatar_picture(name, r, oid):
    return obj(name, r, [image("#ffffff", "media/social/avatar_01.png")], oid=oid)


# --- the bottom bar and the profile button

def bottom_bar():
    home = obj("HomeButton", rect((0, 0), (0.5, 1)), [image("#00000000", raycast=True),
                                                      {"type": "Button"}], [
        obj("HomeOn", fill(), None, [
            obj("Accent", top_band(8), [image(ACCENT)]),
            text_obj("Text", fill(), "SOCIAL_HOME", 40, TEXT)], oid="homeOn"),
        obj("HomeOff", fill(), None, [text_obj("Text", fill(), "SOCIAL_HOME", 40, GREY)],
            oid="homeOff", active=False),
    ], oid="homeButton")
    friends = obj("FriendsButton", rect((0.5, 0), (1, 1)), [image("#00000000", raycast=True),
                                                           {"type": "Button"}], [
        obj("FriendsOn", fill(), None, [
            obj("Accent", top_band(8), [image(ACCENT)]),
            text_obj("Text", fill(), "SOCIAL_FRIENDS_TAB", 40, TEXT)], oid="friendsOn",
            active=False),
        obj("FriendsOff", fill(), None, [text_obj("Text", fill(), "SOCIAL_FRIENDS_TAB", 40, GREY)],
            oid="friendsOff"),
        obj("FriendBubble", at(0.5, 0.5, 130, 30, 56, 56), [image(GREEN)], [
            text_obj("Count", fill(), None, 30, TEXT, oid="bubbleText", text="0")],
            oid="friendBubble", active=False),
        obj("RequestBubble", at(0.5, 0.5, 130, 30, 32, 32), [image(RED)], oid="requestBubble",
            active=False),
    ], oid="friendsButton")
    bar_fields = {
        "friendsButton": ref("friendsButton"), "friendsButtonOn": ref("friendsOn"),
        "friendsButtonOff": ref("friendsOff"), "homeButton": ref("homeButton"),
        "homeButtonOn": ref("homeOn"), "homeButtonOff": ref("homeOff"),
        "friendBubbleObject": ref("friendBubble"), "requestBubbleObject": ref("requestBubble"),
        "textBubble": ref("bubbleText"),
        "screensAboveBar": [ref("friendsScreenRoot"), ref("friendProfileScreen"),
                            ref("socialProfileScreenRoot")],
    }
    return obj("BottomBar", bottom_band(160), [image(PANEL, raycast=True),
                                               {"type": "bottomBar", "fields": bar_fields}],
               [home, friends])


def profile_button():
    return obj("HubProfileButton", at(1, 1, -40, -25, 110, 110),
               [{"type": "hubProfileButtonScreen", "fields": {
                   "profileButton": ref("profileButton"), "avatarImage": ref("profileButton"),
                   "loading": ref("profileLoading")}}], [
        obj("HubProfileAvatar", fill(), [image("#ffffff", "media/social/avatar_01.png", True),
                                      {"type": "Button"}], oid="profileButton", active=False),
        spinner("ProfileLoading", fill(), "profileLoading"),
    ])


# --- friends screen

def friend_entry_template():
    marks = [("Online", "onlineMark", GREEN, "SOCIAL_ONLINE"),
             ("Away", "awayMark", ORANGE, "SOCIAL_AWAY"),
             ("Offline", "offlineMark", GREY, "SOCIAL_OFFLINE")]
    kids = [avatar_picture("Avatar", at(0, 0.5, 30, 0, 120, 120, (0, 0.5)), "feAvatar"),
            text_obj("Name", rect((0, 0.5), (1, 1), (-10, -5), (-360, 0)), None, 42, TEXT, 0,
                     oid="feName")]
    for name, oid, colour, term in marks:
        kids.append(obj(name, rect((0, 0), (1, 0.5), (-10, 10), (-360, 0)), None, [
            obj("Dot", at(0, 0.5, 0, 0, 28, 28, (0, 0.5)), [image(colour)]),
            text_obj("Text", fill(44, 0, 0, 0), term, 32, GREY, 0)], oid=oid,
            active=name == "Offline"))
    settings = button("SettingsButton", at(1, 0.5, -30, 0, 120, 110, (1, 0.5)), None, ROW,
                      oid="feSettings", children=[text_obj("Text", fill(), None, 48, TEXT,
                                                           text="...")])
    kids.append(settings)
    return obj("FriendEntryTemplate", top_band(160), [
        image(ROW), {"type": "LayoutElement", "fields": {"preferredHeight": 160}},
        {"type": "FriendProfile", "fields": {
            "img_avatar": ref("feAvatar"), "tmp_text": ref("feName"), "onlineObj": ref("onlineMark"),
            "offlineObj": ref("offlineMark"), "awayObj": ref("awayMark"),
            "friendSettingsButton": ref("feSettings"), "settingsTransform": ref("feSettings")}}],
        kids, active=False, oid="friendEntryTemplate")


def request_entry_template():
    def icon(name, oid, colour, term):
        return obj(name, at(1, 0.5, -30, 0, 280, 70, (1, 0.5)), [image(colour)],
                   [text_obj("Text", fill(), term, 30, TEXT)], oid=oid, active=False)
    kids = [
        avatar_picture("Avatar", at(0, 0.5, 30, 0, 120, 120, (0, 0.5)), "reAvatar"),
        text_obj("Name", rect((0, 0.5), (1, 1), (-120, -5), (-580, 0)), None, 42, TEXT, 0,
                 oid="reName"),
        text_obj("TimeAgo", rect((0, 0), (1, 0.5), (-120, 10), (-580, 0)), None, 30, GREY, 0,
                 oid="reTime"),
        # Wide enough for the longest single word of every language ("Accepter", "Rechazar").
        button("AcceptButton", at(1, 0.5, -220, 0, 180, 90, (1, 0.5)), "SOCIAL_ACCEPT", GREEN, 30,
               oid="reAccept"),
        button("DeclineButton", at(1, 0.5, -30, 0, 180, 90, (1, 0.5)), "SOCIAL_DECLINE", RED, 30,
               oid="reDecline"),
        icon("SentIcon", "reSent", ACCENT, "SOCIAL_STATUS_SENT"),
        icon("AcceptedIcon", "reAccepted", GREEN, "SOCIAL_STATUS_ACCEPTED"),
        icon("DeletedIcon", "reDeleted", RED, "SOCIAL_STATUS_REMOVED"),
    ]
    return obj("RequestEntryTemplate", top_band(170), [
        image(ROW), {"type": "LayoutElement", "fields": {"preferredHeight": 170}},
        {"type": "FriendRequest", "fields": {
            "tmp_text": ref("reName"), "tmp_timeAgo": ref("reTime"), "avatarIcon": ref("reAvatar"),
            "accept_btn": ref("reAccept"), "reject_btn": ref("reDecline"), "sentIcon": ref("reSent"),
            "acceptedIcon": ref("reAccepted"), "deletedIcon": ref("reDeleted")}}],
        kids, active=False, oid="requestEntryTemplate")


def friends_screen():
    tabs = obj("Tabs", top_band(120, 160), [image(PANEL)], [
        button("FriendsTab", rect((0, 0), (0.5, 1)), "SOCIAL_FRIENDS_TAB", "#00000000", 40,
               oid="friendsTab", children=[obj("selected", bottom_band(8), [image(ACCENT)])]),
        button("RequestsTab", rect((0.5, 0), (1, 1)), "SOCIAL_REQUESTS_TAB", "#00000000", 40,
               oid="requestsTab", children=[
                   obj("selected", bottom_band(8), [image(ACCENT)], active=False),
                   obj("RequestBadge", at(0.5, 0.5, 170, 20, 56, 56), [image(RED)], [
                       text_obj("Count", fill(), None, 30, TEXT, oid="requestBadgeText")],
                       oid="requestBadge", active=False)]),
    ])
    friend_list = vertical_list("FriendList", "friendList", 12, padding=20)
    friends_view = obj("FriendsView", fill(0, 0, 240, 280), None, [
        scroll("FriendScroll", fill(), friend_list, "friendScroll", "friendsSmart"),
        obj("NoFriends", fill(60, 60, 200, 200), None, [
            text_obj("Text", fill(), "SOCIAL_NO_FRIENDS", 44, GREY)], oid="noFriends",
            active=False),
    ], oid="friendsView")
    requests_content = vertical_list("RequestsContent", "requestsContent", 12, [
        text_obj("PendingHeader", top_band(80), "SOCIAL_PENDING_HEADER", 38, GREY, 0),
        vertical_list("PendingList", "pendingList", 12),
        obj("NoPending", top_band(100), [{"type": "LayoutElement",
                                         "fields": {"preferredHeight": 100}}],
            [text_obj("Text", fill(), "SOCIAL_NO_PENDING", 36, GREY)], oid="noPending"),
        text_obj("HistoryHeader", top_band(80), "SOCIAL_HISTORY_HEADER", 38, GREY, 0,
                 oid="historyHeader"),
        vertical_list("HistoryList", "historyList", 12),
        obj("NoInbox", top_band(100), [{"type": "LayoutElement",
                                       "fields": {"preferredHeight": 100}}],
            [text_obj("Text", fill(), "SOCIAL_NO_INBOX", 36, GREY)], oid="noInbox"),
    ], padding=20)
    for child in requests_content["children"]:
        if child["name"] in ("PendingHeader", "HistoryHeader"):
            child["components"].append({"type": "LayoutElement",
                                        "fields": {"preferredHeight": 80}})
    requests_view = obj("RequestsView", fill(0, 0, 240, 280), None, [
        scroll("RequestScroll", fill(), requests_content, "requestScroll", "inboxSmart")],
        oid="requestsView", active=False)
    link_bar = obj("LinkBar", bottom_band(240), [image(PANEL)], [
        text_obj("Hint", top_band(70, 10), "SOCIAL_INVITE_HINT", 32, GREY),
        button("CopyLinkButton", rect((0, 0), (0.5, 0), (0, 30), (-60, 110), (0.5, 0)),
               "SOCIAL_COPY_LINK", ACCENT, 38, oid="copyLink"),
        button("ShareLinkButton", rect((0.5, 0), (1, 0), (0, 30), (-60, 110), (0.5, 0)),
               "SOCIAL_SHARE_LINK", ACCENT, 38, oid="shareLink"),
        obj("LinkCopied", top_band(70, -80, 200, 200), [image(GREEN)], [
            text_obj("Text", fill(), "SOCIAL_LINK_COPIED", 32, TEXT)], oid="linkCopied",
            active=False),
    ])
    fields = {
        "friendsButton": ref("friendsTab"), "requestsButton": ref("requestsTab"),
        "requestsScreen": ref("requestsView"), "friendScreen": ref("friendsView"),
        "loading": ref("friendsLoading"), "noFriendsScreen": ref("noFriends"),
        "noInbox": ref("noInbox"), "noPending": ref("noPending"),
        "linkCopiedLabel": ref("linkCopied"), "copyDeeplinkButton": ref("copyLink"),
        "shareDeeplinkButton": ref("shareLink"),
        "friendProfile": ref("friendProfileScreen"),
        "friendSettings": ref("friendSettings"),
        "inboxSmartScrollRect": ref("inboxSmart"), "friendsSmartScrollRect": ref("friendsSmart"),
        "fRequestBubbleObject": ref("requestBadge"), "fRequestBubblText": ref("requestBadgeText"),
        "friendListPosition": ref("friendList"),
        "friendProfile_template": ref("friendEntryTemplate"),
        "friendRequestListPosition": ref("historyList"),
        "pendingFriendRequestListPosition": ref("pendingList"),
        "friendRequest_template": ref("requestEntryTemplate"),
        "REQUESTSHARE": "SOCIAL_REQUESTSHARE",
    }
    return obj("FriendsScreen", fill(0, 0, 160, 0), [image(BG, raycast=True),
                                                     {"type": "friendsScreen", "fields": fields}], [
        header("SOCIAL_FRIENDS_TITLE"), tabs, friends_view, requests_view, link_bar,
        spinner("Loading", at(0.5, 0.5, 0, 0, 140, 140), "friendsLoading"),
        obj("Templates", fill(), None, [friend_entry_template(), request_entry_template()]),
    ], active=False, oid="friendsScreenRoot")


# --- game tiles, friend profile and settings panel

def game_tile_template(oid):
    return obj("GameTileTemplate", top_band(170), [
        image(ROW, raycast=True), {"type": "Button"},
        {"type": "LayoutElement", "fields": {"preferredHeight": 170}},
        {"type": "socialGameScreen", "fields": {"button": ref(oid), "title": ref(oid + "Title"),
                                                "avatar": ref(oid + "Icon")}}], [
        obj("Icon", at(0, 0.5, 25, 0, 130, 130, (0, 0.5)),
            [{"type": "RawImage"}, {"type": "InternetImage", "id": oid + "Icon"}]),
        text_obj("Title", fill(180, 30, 0, 0), None, 40, TEXT, 0, oid=oid + "Title"),
    ], active=False, oid=oid)


def games_section(list_id, template_id, offset):
    games = vertical_list("Games", list_id, 12, padding=20)
    return [
        text_obj("GamesHeader", top_band(80, offset, 40, 40), "SOCIAL_GAMES_INSTALLED", 38, GREY, 0),
        scroll("GamesScroll", fill(0, 0, 0, offset + 90), games, list_id + "Scroll"),
        obj("Templates", fill(), None, [game_tile_template(template_id)]),
    ]


def friend_profile_screen():
    kids = [header("SOCIAL_FRIEND_TITLE", "fpClose", extra=[]),
            avatar_picture("Avatar", at(0.5, 1, 0, -200, 240, 240, (0.5, 1)), "fpAvatar"),
            text_obj("Name", top_band(70, 460, 40, 40), None, 50, TEXT, oid="fpName"),
            text_obj("LastConnection", top_band(60, 530, 40, 40), None, 34, GREY,
                     oid="fpLastConnection"),
            obj("OnlinePanel", top_band(60, 530, 40, 40), None, [
                obj("Dot", at(0.5, 0.5, -90, 0, 28, 28), [image(GREEN)]),
                text_obj("Text", fill(), "SOCIAL_ONLINE", 34, GREEN)], oid="fpOnline",
                active=False)]
    kids[0]["children"][0]["components"][0]["id"] = "fpHeaderName"
    kids += games_section("fpGames", "fpGameTemplate", 620)
    fields = {"friendHeaderUsernameText": ref("fpHeaderName"), "friendUsernameText": ref("fpName"),
              "friendUseremailText": ref("fpLastConnection"), "friendAvatarImage": ref("fpAvatar"),
              "friendProfileGame": ref("fpGameTemplate"),
              "friendProfileGamesParent": ref("fpGames"), "closeProfile": ref("fpClose"),
              "onlineStatusPanel": ref("fpOnline")}
    return obj("FriendProfileScreen", fill(0, 0, 160, 0), [
        image(BG, raycast=True), {"type": "friendProfileScreen", "fields": fields}], kids,
        active=False, oid="friendProfileScreen")


def friend_settings():
    panel = obj("SettingsPanel", at(0.5, 0.5, 0, 0, 560, 380), None, [
        obj("Backdrop", fill(), [image(PANEL)], oid="fsBackdrop"),
        button("ViewProfileButton", top_band(100, 30, 30, 30), "SOCIAL_VIEW_PROFILE", ROW, 36,
               oid="fsProfile"),
        button("RemoveButton", top_band(100, 140, 30, 30), "SOCIAL_REMOVE_FRIEND", ROW, 36,
               oid="fsRemove"),
        button("BlockButton", top_band(100, 250, 30, 30), "SOCIAL_BLOCK_FRIEND", ROW, 36,
               oid="fsBlock", text_color=RED),
    ], oid="fsPanel")
    fields = {"backButton": ref("fsBack"), "removeButton": ref("fsRemove"),
              "profileButton": ref("fsProfile"), "blockButton": ref("fsBlock"),
              "settingsScreen": ref("fsPanel"), "backgroundScreen": ref("fsBackdrop"),
              "DELETE_FRIEND_INFO": "SOCIAL_DELETE_FRIEND_INFO",
              "DELETE_FRIEND_PROMPT": "SOCIAL_DELETE_FRIEND_PROMPT",
              "DELETE_FRIEND_OK": "SOCIAL_DELETE_FRIEND_OK",
              "DELETE_FRIEND_CANCEL": "SOCIAL_DELETE_FRIEND_CANCEL", "popup": ref("socialPopup")}
    # In the safe area: the shade that closes the panel takes no taps under a notch.
    return obj("FriendSettings", fill(), [{"type": "friendSettingsScreen", "fields": fields},
                                          {"type": "SafeArea"}], [
        obj("Shade", fill(), [image("#00000080", raycast=True), {"type": "Button"}], oid="fsBack"),
        panel], active=False, oid="friendSettings")


# --- own profile and account settings

def account_settings():
    main = obj("MainSettings", fill(), None, [
        header("SOCIAL_SETTINGS", "psClose"),
        text_obj("Email", top_band(60, 170, 40, 40), None, 36, GREY, oid="psEmail"),
        button("EditProfileButton", top_band(95, 240, 80, 80), "SOCIAL_EDIT_PROFILE", ROW, 40,
               oid="psEdit"),
        button("HelpButton", top_band(95, 345, 80, 80), "SOCIAL_HELP", ROW, 40, oid="psHelp"),
        button("PrivacyButton", top_band(95, 450, 80, 80), "SOCIAL_PRIVACY", ROW, 40,
               oid="psPrivacy"),
        button("TermsButton", top_band(95, 555, 80, 80), "SOCIAL_TERMS", ROW, 40, oid="psTerms"),
        button("LogoutButton", top_band(95, 660, 80, 80), "SOCIAL_LOGOUT", ROW, 40, oid="psLogout"),
        button("DeleteButton", top_band(95, 765, 80, 80), "SOCIAL_DELETE_ACCOUNT", ROW, 40,
               oid="psDelete", text_color=RED),
        # Under the last button rather than at the bottom, and above the landscape bar's band: a
        # landscape screen is barely taller.
        text_obj("Version", top_band(50, 875, 40, 40), None, 30, GREY, oid="psVersion"),
    ], oid="psMain")
    avatar_template = obj("AvatarTemplate", at(0, 0.5, 0, 0, 170, 170), [
        {"type": "LayoutElement", "fields": {"preferredWidth": 170, "preferredHeight": 170}},
        image("#00000000", raycast=True), {"type": "Button"},
        {"type": "avatarImage", "fields": {"lockObject": ref("avLock"),
                                           "selectedObject": ref("avSelected"),
                                           "useButton": ref("avatarTemplate"),
                                           "icon": ref("avIcon")}}], [
        obj("Selected", fill(), [image(ACCENT)], oid="avSelected", active=False),
        obj("Icon", fill(10, 10, 10, 10), [image("#ffffff", "media/social/avatar_01.png")],
            oid="avIcon"),
        obj("Lock", fill(), [image("#00000080")], oid="avLock", active=False),
    ], active=False, oid="avatarTemplate")
    avatar_row = obj("AvatarRow", rect((0, 0), (0, 1), (0, 0), (0, 0), (0, 0.5)),
                     [{"type": "HorizontalLayoutGroup", "fields": {
                         "spacing": 16, "fitWidth": True, "childAlignment": 3,
                         "paddingLeft": 20, "paddingRight": 20}}], oid="avatarRow")
    edit = obj("EditProfile", fill(), [image(BG, raycast=True)], [
        header("SOCIAL_EDIT_PROFILE", "epClose"),
        text_obj("CurrentName", top_band(70, 190, 40, 40), None, 44, TEXT, oid="epCurrent"),
        obj("NameField", top_band(110, 280, 80, 380), [image(ROW, raycast=True),
                                                       {"type": "InputField", "id": "epInput",
                                                        "fields": {
                                                            "textComponent": ref("epInputText"),
                                                            "placeholder": ref("epPlaceholder"),
                                                            "characterLimit": 24}}], [
            text_obj("Placeholder", fill(20, 20, 0, 0), "SOCIAL_USERNAME_PLACEHOLDER", 38, GREY, 0,
                     oid="epPlaceholder"),
            obj("Text", fill(20, 20, 0, 0), [label(None, 38, TEXT, 0, "", cid="epInputText")])]),
        button("SaveButton", rect((1, 1), (1, 1), (-80, -280), (280, 110), (1, 1)), "SOCIAL_SAVE",
               ACCENT, 36, oid="epSave"),
        text_obj("AvatarHeader", top_band(70, 420, 40, 40), "SOCIAL_CHOOSE_AVATAR", 38, GREY, 0),
        scroll("AvatarScroll", top_band(200, 500), avatar_row, "avatarScroll", horizontal=True),
        obj("Templates", fill(), None, [avatar_template]),
    ], oid="epScreen", active=False)
    fields = {"avatarContent": ref("avatarTemplate"), "avatarRowParent": ref("avatarRow"),
              "acceptUsername": ref("epSave"), "usernameInputField": ref("epInput"),
              "textDefaultUsername": ref("epCurrent"), "textUseremaildeleteAcc": ref("psEmail"),
              "textVersionNumber": ref("psVersion"), "openEditProfileButton": ref("psEdit"),
              "closeEditProfileButton": ref("epClose"), "logoutButton": ref("psLogout"),
              "deleteButton": ref("psDelete"), "privacyButton": ref("psPrivacy"),
              "termsButton": ref("psTerms"), "helpButton": ref("psHelp"),
              "mainSettingsScreen": ref("psMain"), "editProfileScreen": ref("epScreen"),
              "fallbackPopup": ref("socialPopup")}
    for key in ("DELETE_USER_INFO", "DELETE_USER_PROMPT", "DELETE_USER_OK", "DELETE_USER_CANCEL",
                "LOGOUT_USER_INFO", "LOGOUT_USER_PROMPT", "LOGOUT_USER_OK", "LOGOUT_USER_CANCEL"):
        fields[key] = "SOCIAL_" + key
    return obj("PlayerSettings", fill(), [image(BG, raycast=True),
                                          {"type": "socialAccountSettingsScreen", "id": "settings",
                                           "fields": fields}], [main, edit], active=False,
               oid="playerSettings")


def social_profile_screen():
    gear = button("SettingsButton", at(1, 0.5, -30, 0, 200, 100, (1, 0.5)), "SOCIAL_SETTINGS", ROW,
                  32, oid="spSettings")
    main_kids = [header("SOCIAL_PROFILE_TITLE", "spBack", extra=[gear]),
                 avatar_picture("Avatar", at(0.5, 1, 0, -200, 240, 240, (0.5, 1)), "spAvatar"),
                 text_obj("Username", top_band(70, 460, 40, 40), None, 50, TEXT, oid="spName"),
                 text_obj("Email", top_band(60, 530, 40, 40), None, 34, GREY, oid="spEmail"),
                 obj("FriendCount", top_band(60, 600, 40, 40), None, [
                     text_obj("Count", rect((0, 0), (0.5, 1)), None, 38, TEXT, 2, oid="spFriends"),
                     text_obj("Label", rect((0.5, 0), (1, 1), (10, 0)), "SOCIAL_PROFILE_FRIENDS", 38,
                              GREY, 0)])]
    main_kids += games_section("spGames", "spGameTemplate", 690)
    main = obj("MainAccount", fill(), None, main_kids, oid="spMain")
    fields = {"backButton": ref("spBack"), "openPlayerSettingsButton": ref("spSettings"),
              "closePlayerSettingsButton": ref("psClose"), "mainAccountScreenObject": ref("spMain"),
              "playerSettingsScreenObject": ref("playerSettings"), "usernameTmp": ref("spEmail"),
              "emailTmp": ref("spName"), "friendsTMP": ref("spFriends"),
              "avatarImg": ref("spAvatar"), "socialAccountSettingsScreen": ref("settings"),
              "installedGamesParent": ref("spGames"), "socialGameScreen": ref("spGameTemplate")}
    return obj("SocialProfileScreen", fill(0, 0, 160, 0), [
        image(BG, raycast=True), {"type": "socialProfileScreen", "fields": fields}],
        [main, account_settings()], active=False, oid="socialProfileScreenRoot")


def social_popup():
    panel = obj("Panel", at(0.5, 0.5, 0, 0, 860, 620), [image(PANEL)], [
        obj("Title", top_band(100, 40, 40, 40), [{"type": "RichTextLabel", "id": "popTitle",
                                                  "fields": {"fontSize": 46, "alignment": 1,
                                                             "verticalAlignment": 1}}]),
        obj("Info", top_band(220, 150, 50, 50), [{"type": "RichTextLabel", "id": "popInfo",
                                                  "fields": {"fontSize": 36, "alignment": 1,
                                                             "verticalAlignment": 1}}]),
        obj("OkButton", rect((0.5, 0), (0.5, 0), (-200, 50), (340, 110), (0.5, 0)),
            [image(ACCENT, raycast=True), {"type": "Button"}],
            [obj("Text", fill(), [{"type": "RichTextLabel", "id": "popOk", "fields": {
                "fontSize": 38, "alignment": 1, "verticalAlignment": 1}}])]),
        obj("CancelButton", rect((0.5, 0), (0.5, 0), (200, 50), (340, 110), (0.5, 0)),
            [image(ROW, raycast=True), {"type": "Button"}],
            [obj("Text", fill(), [{"type": "RichTextLabel", "id": "popCancel", "fields": {
                "fontSize": 38, "alignment": 1, "verticalAlignment": 1}}])]),
    ])
    return obj("SocialPopup", fill(), [image("#000000a0", raycast=True),
                                       {"type": "popupInfoScreen", "fields": {
                                           "titleText": ref("popTitle"), "infoText": ref("popInfo"),
                                           "okText": ref("popOk"), "cancelText": ref("popCancel")}}],
               [panel], active=False, oid="socialPopup")


def social_manager():
    fields = {"avatarIds": AVATARS,
              "avatarPictures": [f"media/social/{a}.png" for a in AVATARS],
              "avatarPrices": [0] * 4 + [100] * 4 + [250] * 4}
    for key in ("LASTCONNECTION1", "REQUESTSENT", "MINS_AGO", "AGO_HOURS", "AGO_DAYS",
                "AGO_MONTHS"):
        fields[key] = "SOCIAL_" + key
    return obj("SocialManager", fill(), [{"type": "SocialManager", "fields": fields}])


def main():
    argparse.ArgumentParser(
        description="Writes content/prefabs/social/social.json, the hub's social layer.").parse_args()
    root = obj("Social", fill(), None, [
        social_manager(), bottom_bar(), friends_screen(),
        # Over the friends screen (it shows there too), in the safe area's corner.
        obj("HubProfileButtonArea", {"stretch": True}, [{"type": "SafeArea"}], [profile_button()]),
        friend_profile_screen(), social_profile_screen(), friend_settings(), social_popup()])
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "social.json")
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"root": root}, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
