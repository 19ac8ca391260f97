"""Writes the inbox prefabs (popup in both orientations with its card and block templates, the
unread badge, the small open-inbox button) and the popup's slide animator graphs."""
import argparse, json, os

argparse.ArgumentParser(description=__doc__).parse_args()
CONTENT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(CONTENT, "prefabs", "inbox")
ANIM = os.path.join(CONTENT, "animators")

def rect(amin, amax, pos=(0, 0), size=(0, 0), pivot=None):
    r = {"anchorMin": list(amin), "anchorMax": list(amax), "pos": list(pos), "size": list(size)}
    if pivot: r["pivot"] = list(pivot)
    return r
def stretch(): return {"stretch": True}
def obj(name, r, comps=(), children=(), id=None, active=None):
    o = {"name": name, "rect": r}
    if id: o["id"] = id
    if active is not None: o["active"] = active
    if comps: o["components"] = list(comps)
    if children: o["children"] = list(children)
    return o
def c(type, id=None, **fields):
    x = {"type": type}
    if id: x["id"] = id
    if fields: x["fields"] = fields
    return x
def ref(i): return {"ref": i}
def img(color, **kw): return c("Image", color=color, **kw)
def label(term=None, text=None, size=36, color="#ffffff", align=0, valign=1, rich=False):
    f = {"fontSize": size, "color": color, "alignment": align, "verticalAlignment": valign}
    if term: f["term"] = term
    if text is not None: f["text"] = text
    return c("RichTextLabel" if rich else "Label", **f)

def button(name, r, term, id=None, color="#1c2a55", active=None, size=36):
    return obj(name, r, [img(color), c("Button", id=id)],
               [obj("Text", stretch(), [label(term=term, size=size, align=1)])], id=id and id + "Obj", active=active)

def templates(p):
    # Block views the opened post is built from; the card copies them under the content column.
    card = obj("InboxCard", rect((0, 1), (1, 1), (0, 0), (0, 220), (0.5, 1)), [
        img("#1c2a55"), c("Button"), c("LayoutElement", preferredHeight=220),
        c("InboxMessageCard", thumbnail=ref(p + "thumb"), labels=ref(p + "labels"), subject=ref(p + "subject"),
          unreadIcon=ref(p + "unread"), subjectBlockTemplate=ref(p + "tSubject"),
          richTextBlockTemplate=ref(p + "tRich"), imageBlockTemplate=ref(p + "tImage"),
          buttonBlockTemplate=ref(p + "tButton"))], [
        # A muted tile until the picture arrives (white only once it tints a picture).
        obj("Thumbnail", rect((0, 0.5), (0, 0.5), (110, 0), (180, 180)), [
            c("RawImage", color="#2a3b70"), c("AspectRatioFitter", aspectMode=0, aspectRatio=1)], id=p + "thumb"),
        obj("Labels", rect((0, 1), (1, 1), (60, -50), (-320, 50)), [label(text="", size=28, color="#8fa6e0")], id=p + "labels"),
        obj("Subject", rect((0, 0), (1, 1), (60, -20), (-320, -100)), [label(text="", size=38)], id=p + "subject"),
        obj("Unread", rect((1, 1), (1, 1), (-40, -40), (28, 28)), [img("#ff5a36")], id=p + "unread"),
    ], id=p + "card")
    subject = obj("SubjectBlock", rect((0, 1), (1, 1), (0, 0), (0, 110), (0.5, 1)),
                  [c("LayoutElement", preferredHeight=110)],
                  [obj("Text", stretch(), [label(text="", size=52, rich=True)])], id=p + "tSubject")
    rich = obj("RichTextBlock", rect((0, 1), (1, 1), (0, 0), (0, 200), (0.5, 1)),
               [label(text="", size=34, rich=True), c("LayoutElement", preferredHeight=200)], id=p + "tRich")
    image = obj("ImageBlock", rect((0, 1), (1, 1), (0, 0), (0, 400), (0.5, 1)),
                [c("RawImage", color="#ffffff"), c("LayoutElement", preferredHeight=400)], id=p + "tImage")
    btn = obj("ButtonBlock", rect((0, 1), (1, 1), (0, 0), (0, 120), (0.5, 1)),
              [c("LayoutElement", preferredHeight=120)],
              [obj("Button", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (640, 110)), [img("#ff5a36"), c("Button")],
                   [obj("Text", stretch(), [label(text="", size=36, align=1)])])], id=p + "tButton")
    return obj("Templates", stretch(), (), [card, subject, rich, image, btn], active=False)

def scroll(name, contentId, r, extra=()):
    content = obj("Column", rect((0, 1), (1, 1), (0, 0), (0, 0), (0.5, 1)),
                  [c("VerticalLayoutGroup", paddingLeft=40, paddingRight=40, paddingTop=30, paddingBottom=60,
                     spacing=24, controlChildWidth=True, controlChildHeight=True, fitHeight=True)], id=contentId)
    return obj(name, r, [img("#00000000"), c("Mask"), c("ScrollRect", content=ref(contentId), horizontal=False,
                                                          vertical=True)] + list(extra), [content])

def popup(landscape):
    p = "L" if landscape else "P"
    width = 1920 if landscape else 1080
    listLeft = 0.42 if landscape else 0.0
    # The list and the opened post share the area right of the featured panel (landscape) or the
    # whole popup under its header (portrait).
    area = lambda: rect((listLeft, 0), (1, 1), (0, -80), (0, -160))
    listPanel = obj("ListPanel", area(), (), [
        scroll("Cards", p + "cards", stretch()),
        obj("Loading", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (600, 200)), [], [
            obj("Wheel", rect((0.5, 0.5), (0.5, 0.5), (0, 50), (100, 100)), [img("#ff5a36"), c("SpinningWheelScript")]),
            obj("Text", rect((0.5, 0.5), (0.5, 0.5), (0, -60), (600, 60)), [label(term="INBOX_LOADING", size=34, align=1)])],
            id=p + "loading", active=False),
        obj("Empty", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (800, 200)), [label(term="INBOX_EMPTY", size=38, align=1, valign=1)],
            id=p + "empty", active=False),
    ], id=p + "list")
    contentPanel = obj("ContentPanel", area(), [img("#101a3c")], [scroll("Post", p + "blocks", stretch())], id=p + "content")
    header = obj("Header", rect((0, 1), (1, 1), (0, -80), (0, 160)), [img("#0b1430")], [
        obj("Title", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (360, 100)), [label(term="INBOX_TITLE", size=52, align=1)]),
        button("CloseButton", rect((0, 0.5), (0, 0.5), (150, 0), (240, 100)), "INBOX_CLOSE", id=p + "close"),
        # Right of the title, clear of the profile button in the top-right corner.
        button("BackButton", rect((1, 0.5), (1, 0.5), (-270, 0), (200, 100)), "INBOX_BACK", id=p + "back", active=False),
    ])
    # Both slide inside one clipped area, so neither is drawn beyond it mid-slide.
    for panel in (listPanel, contentPanel): panel["rect"] = stretch()
    slide = obj("SlideArea", area(), [img("#00000000"), c("Mask")], [listPanel, contentPanel])
    children = [slide, header]
    fields = dict(backButton=ref(p + "backObj"), loadingCircle=ref(p + "loading"), scrollContainer=ref(p + "cards"),
                  displayContainer=ref(p + "blocks"), emptyScreen=ref(p + "empty"), messageCard=ref(p + "card"),
                  closeControl=ref(p + "close"), backControl=ref(p + "back"), landscape=landscape)
    if landscape:
        featured = obj("FeaturedArea", rect((0, 0), (listLeft, 1), (0, -80), (-40, -200)), (), [
            obj("Dummy", stretch(), [img("#1c2a55")], [
                obj("Text", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (600, 120)), [label(term="INBOX_FEATURED_NONE", size=36, align=1)])],
                id="Ldummy", active=False),
            obj("FeaturedMask", stretch(), [img("#00000000"), c("Mask")], [
                obj("FeaturedImage", stretch(), [c("RawImage", color="#ffffff")], id="Lfeatured"),
            ], id="LfeaturedMask", active=False),
            obj("FeaturedSubject", rect((0, 0), (1, 0), (0, 250), (-40, 100)), [img("#0b1430cc")],
                [obj("Text", stretch(), [label(text="", size=40, align=1, rich=True)])], id="LfeaturedSubject", active=False),
            obj("FeaturedButton", rect((0.5, 0), (0.5, 0), (0, 110), (560, 110)), [], [
                obj("Button", stretch(), [img("#ff5a36"), c("Button")], [obj("Text", stretch(), [label(text="", size=36, align=1)])])],
                id="LfeaturedButton", active=False),
            obj("AdText", rect((1, 1), (1, 1), (-120, -40), (200, 50)), [img("#000000aa")],
                [obj("Text", stretch(), [label(term="INBOX_AD", size=26, align=1)])], id="LadText", active=False),
        ])
        children.insert(0, featured)
        fields.update(landscapeDummyFeatured=ref("Ldummy"), landscapeFeatured=ref("Lfeatured"),
                      landscapeFeaturedMask=ref("LfeaturedMask"), featuredSubject=ref("LfeaturedSubject"),
                      featuredButton=ref("LfeaturedButton"), featuredAdText=ref("LadText"))
    children.append(templates(p))
    root = obj("InboxPopupLandscape" if landscape else "InboxPopupPortrait", stretch(), [
        img("#0b1430"), c("Animator", controller="animators/inbox_slide_%s.json" % ("landscape" if landscape else "portrait")),
        c("InboxPopupScreen", **fields),
        # Inside the notch and gesture bar insets: the screen under the popup shows there.
        c("SafeArea")], children)
    # The close control and the back control.
    return {"root": root}, width * (1 - listLeft)

def anim():
    # The panels slide by widths of the slide area (anchors as shares of it), so on a
    # canvas wider than the reference one the post never shows beside the list.
    def st(name, fr, to, length, loop=False, transitions=()):
        curves = []
        for i, path in enumerate(("SlideArea/ListPanel", "SlideArea/ContentPanel")):
            for prop, extra in (("anchorMin.x", 0), ("anchorMax.x", 1)):
                curves.append({"path": path, "property": prop,
                               "keys": [[0, fr[i] + extra], [length, to[i] + extra]]})
        return {"name": name, "length": length, "loop": loop, "curves": curves,
                "transitions": list(transitions)}
    # A little more than a width apart: the panel out of view leaves no edge pixel showing.
    L, C = (0, 1.05), (-1.05, 0)
    return {"parameters": [{"name": "slideInContent", "type": "bool", "default": False}, {"name": "resetView", "type": "trigger"}],
            "layers": [{"name": "Base Layer", "defaultState": "list",
                        "anyState": [{"to": "list", "trigger": "resetView"}],
                        "states": [st("list", L, L, 0.1, True, [{"to": "slideIn", "bool": "slideInContent", "value": True}]),
                                   st("slideIn", L, C, 0.3, False, [{"to": "content", "onEnd": True}]),
                                   st("content", C, C, 0.1, True, [{"to": "slideOut", "bool": "slideInContent", "value": False}]),
                                   st("slideOut", C, L, 0.3, False, [{"to": "list", "onEnd": True}])]}]}

for landscape in (False, True):
    doc, shift = popup(landscape)
    kind = "landscape" if landscape else "portrait"
    json.dump(doc, open(os.path.join(OUT, "inbox_popup_%s.json" % kind), "w"), indent=1, ensure_ascii=False)
    json.dump(anim(), open(os.path.join(ANIM, "inbox_slide_%s.json" % kind), "w"), indent=1)

# The badge: a red dot with the number, for any button that opens the inbox.
badge = {"root": obj("InboxBadge", rect((1, 1), (1, 1), (-6, -6), (56, 56)), [c("InboxNotification", notificationObj=ref("dot"))], [
    obj("InboxBadgeDot", stretch(), [img("#ff2d2d")], [obj("Count", stretch(), [label(text="0", size=30, align=1)])], id="dot")])}
json.dump(badge, open(os.path.join(OUT, "inbox_badge.json"), "w"), indent=1)
# The small open-inbox button, with its badge: far enough from the profile button in the corner
# (110 wide, 40 from the edge) that the badge hanging off its corner stays clear of it.
small = {"root": obj("InboxOpenButton", rect((1, 1), (1, 1), (-245, -80), (110, 110)),
                     [img("#ffffff", sprite="media/ui/inbox.png"), c("Button", id="open"), c("InboxButton", openInboxButton=ref("open"))],
                     [{"prefab": "prefabs/inbox/inbox_badge.json"}])}
json.dump(small, open(os.path.join(OUT, "inbox_button.json"), "w"), indent=1)
