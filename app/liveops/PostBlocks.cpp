/*
 * Turns a post's HTML into a list of renderable blocks and fills scene elements from them.
 * ParseHtmlDocument copies the gumbo tree into HtmlNode objects; ParseHtml walks that copy in
 * document order, making an image or button block for an img or a element and gathering the nodes
 * between them into rich-text blocks. A rich-text block grows its own partial tree through AddNode
 * and converts it to label markup when the text is first asked for. Blocks hold copies and never
 * point into the parsed tree, which is freed when ParseHtml returns. Rendering is a separate later
 * step, and pictures are filled in by a download callback.
 */
#include "app/liveops/PostBlocks.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "app/liveops/ImageDownloader.h"
#include "app/liveops/LogText.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/HtmlColor.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/LayoutElement.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "platform/engine/ui/Utf8.h"

namespace Vantor::Dadadez::Messaging {

namespace Log = Engine::Log;

namespace {

// Counted from the document node at depth 0, so html is 1, body is 2 and a post's top-level nodes
// are 3. Depth 50 is accepted and 51 refused, which leaves 48 levels inside body, texts included.
// The limit also bounds the recursive walks over the converted tree.
constexpr int kMaxNestedChildNodes = 50;
// A body with more tags than this is refused before parsing: no post needs it, and the parser's
// own clean-up recurses once per nesting level.
constexpr size_t kMaxTags = 20000;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of UTF-8 text become where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips ASCII white space only; text made up of it alone gives an empty string, which ParseHtml
// uses to skip blank nodes. A decoded non-breaking space is not in the set, so a paragraph holding
// just that counts as having text.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Sets HtmlNode::isVoid, which ConvertHtmlToRichText reads to leave out the closing tag. Of these
// tags only br is also in the exact rich-tag list, so it is the one the flag changes in the
// markup.
bool IsVoidTag(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_WBR:
            return true;
        default:
            return false;
    }
}

// The name as written for tags the parser does not know ("<color=#00ff00>" gives
// "color=#00ff00"), lower-cased like the known ones.
std::string ElementName(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    // Narrows the piece from the whole source tag to what stands inside the angle brackets. It
    // still points into the HTML source, so the name is copied out below.
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data ? piece.data : "", piece.data ? piece.length : 0);
    // Attributes and a self-closing slash are cut off: "color=#fff/" gives "color=#fff". Without a
    // delimiter, find_first_of returns npos and substr keeps the whole name.
    const size_t end = name.find_first_of(" \t\r\n\f/>");
    return Lower(name.substr(0, end));
}

struct Converter {
    std::string error;

    // Copies one gumbo node and, recursively, its children into nodes owned by the result. Null is
    // returned only for excessive depth; error then holds the reason, and the partly built tree is
    // released as the calls unwind.
    std::unique_ptr<HtmlNode> Convert(const GumboNode* node, int depth) {
        if (depth > kMaxNestedChildNodes) {
            error = "Document has more than " + std::to_string(kMaxNestedChildNodes) +
                    " nested child nodes";
            return nullptr;
        }
        auto out = std::make_unique<HtmlNode>();
        const GumboVector* children = nullptr;
        switch (node->type) {
            case GUMBO_NODE_DOCUMENT:
                out->kind = HtmlNode::Kind::Document;
                out->name = "#document";
                children = &node->v.document.children;
                break;
            case GUMBO_NODE_ELEMENT:
            // gumbo stores template nodes in the same v.element member as ordinary elements, so
            // both can share this branch.
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement& element = node->v.element;
                out->kind = HtmlNode::Kind::Element;
                out->name = ElementName(element);
                out->isVoid = IsVoidTag(element.tag);
                for (unsigned i = 0; i < element.attributes.length; ++i) {
                    const auto* attribute =
                        static_cast<const GumboAttribute*>(element.attributes.data[i]);
                    out->attributes.emplace_back(Lower(attribute->name), attribute->value);
                }
                children = &element.children;
                break;
            }
            case GUMBO_NODE_COMMENT:
                out->kind = HtmlNode::Kind::Comment;
                out->name = "#comment";
                out->text = node->v.text.text;
                break;
            // Takes in plain text, white space and CDATA, which all use v.text. The decoded form
            // goes to rich text and the source form to button labels.
            default:
                out->kind = HtmlNode::Kind::Text;
                out->name = "#text";
                out->text = node->v.text.text;
                out->originalText.assign(node->v.text.original_text.data,
                                         node->v.text.original_text.length);
                // A text the parser made up (no source) reads as written as it decodes.
                if (out->originalText.empty()) out->originalText = out->text;
                break;
        }
        if (children) {
            for (unsigned i = 0; i < children->length; ++i) {
                auto child = Convert(static_cast<const GumboNode*>(children->data[i]), depth + 1);
                // One refused descendant discards the whole document, so a caller gets either the
                // full tree or nothing, never a shortened post.
                if (!child) return nullptr;
                out->Append(std::move(child));
            }
        }
        return out;
    }
};

// Lists the descendants but not the node itself, with a parent before its children. ParseHtml
// depends on that order: a node's parent has been handled before AddNode looks for the parent's
// copy. The pointers are borrowed from the tree.
void Preorder(const HtmlNode& node, std::vector<const HtmlNode*>& out) {
    for (const auto& child : node.children) {
        out.push_back(child.get());
        Preorder(*child, out);
    }
}

const HtmlNode* FindFirstElement(const HtmlNode& node, std::string_view name) {
    for (const auto& child : node.children) {
        if (child->kind == HtmlNode::Kind::Element && child->name == name) return child.get();
        if (const auto* found = FindFirstElement(*child, name)) return found;
    }
    return nullptr;
}

// Finds the last match in document order: later siblings replace earlier ones, and a match inside
// an element replaces that element. AddNode uses it when the exact path fails, because the most
// recently added element of that name is the likeliest parent.
HtmlNode* LastElementNamed(HtmlNode& node, std::string_view name) {
    HtmlNode* last = nullptr;
    for (auto& child : node.children) {
        if (child->kind == HtmlNode::Kind::Element && child->name == name) last = child.get();
        if (auto* deeper = LastElementNamed(*child, name)) last = deeper;
    }
    return last;
}

// Follows "/html[1]/body[1]/p[2]" from the root; null when a step selects nothing.
HtmlNode* SelectPath(HtmlNode& root, const std::string& path) {
    HtmlNode* current = &root;
    // Each round consumes one "/name[index]" step. Indexes start at 1 and count only element
    // children of the same name, matching what Path writes. An empty path consumes nothing and
    // returns the root.
    size_t at = 0;
    while (at < path.size()) {
        if (path[at] != '/') return nullptr;
        const size_t open = path.find('[', at);
        const size_t close = path.find(']', open);
        if (open == std::string::npos || close == std::string::npos) return nullptr;
        const std::string name = path.substr(at + 1, open - at - 1);
        const int wanted = std::atoi(path.substr(open + 1, close - open - 1).c_str());
        int seen = 0;
        HtmlNode* next = nullptr;
        for (auto& child : current->children) {
            if (child->kind == HtmlNode::Kind::Element && child->name == name && ++seen == wanted) {
                next = child.get();
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
        at = close + 1;
    }
    return current;
}

// Names that are already label markup without a value; they are passed through instead of being
// translated by HtmlTagHandler.
const std::vector<std::string>& RichTagsExact() {
    static const std::vector<std::string> tags{"i",  "b",    "lowercase", "uppercase", "smallcaps",
                                               "br", "nobr", "page",      "mark",      "s",
                                               "u",  "sup",  "sub"};
    return tags;
}

// Prefixes of label tags that carry their value in the tag name. ElementName keeps such a name
// whole, so "size=120%" arrives here as an element name and matches "size=".
const std::vector<std::string>& RichTagsStartsWith() {
    static const std::vector<std::string> tags{
        "align=", "color=",  "alpha=",  "cspace=", "font=",    "indent=", "line-height=",
        "link=",  "margin=", "mark=",   "mspace=", "noparse",  "pos=",    "size=",
        "space=", "sprite",  "sprite=", "style=",  "voffset=", "width="};
    return tags;
}

std::string Wrap(const std::string& tag, const std::string& value, const std::string& inner) {
    return "<" + tag + "=" + value + ">" + inner + "</" + tag + ">";
}

// Translates HTML elements that have no label tag of the same name. The inner text is already
// converted, so this only adds wrappers. An empty optional means the element is not handled, and
// the caller then keeps the inner text without a wrapper.
std::optional<std::string> HtmlTagHandler(const HtmlNode& node, const std::string& inner) {
    const std::string& n = node.name;
    if (n == "strong") return "<b>" + inner + "</b>";
    if (n == "em") return "<i>" + inner + "</i>";
    if (n == "li") return "* " + inner;
    if (n == "h1") return "<size=200%>" + inner + "</size>";
    if (n == "h2") return "<size=160%>" + inner + "</size>";
    if (n == "h3") return "<size=130%>" + inner + "</size>";
    if (n == "p") {
        // Properties wrap in the order written, so the first ends up innermost: for
        // "color:rgb(255,0,0);text-align:center" the color tag wraps the text and the align tag
        // wraps both. The line break is added last, outside them. Other properties are ignored.
        std::string out = inner;
        for (const auto& [name, value] : RichTextBlock::ParseStyleAttribute(node)) {
            if (name == "color")
                out = Wrap("color", value, out);
            else if (name == "text-align")
                out = Wrap("align", value, out);
        }
        return out + RichTextBlock::NEWLINE;
    }
    if (n == "span") {
        std::string out = inner;
        for (const auto& [name, value] : RichTextBlock::ParseStyleAttribute(node))
            if (name == "color") out = Wrap("color", value, out);
        return out;
    }
    if (n == "font") {
        const std::string* color = node.Attribute("color");
        if (!color) return inner;
        return Wrap("color", RichTextBlock::ParseRGB(*color), inner);
    }
    return std::nullopt;
}

// The start tag as written, for error texts.
std::string StartTag(const HtmlNode& node) {
    if (node.kind != HtmlNode::Kind::Element) return node.text;
    std::string tag = "<" + node.name;
    for (const auto& [name, value] : node.attributes) tag += " " + name + "=\"" + value + "\"";
    return tag + ">";
}

}  // namespace

const std::string* HtmlNode::Attribute(std::string_view attributeName) const {
    for (const auto& [name, value] : attributes)
        if (name == attributeName) return &value;
    return nullptr;
}

// Takes ownership and sets the back pointer. Path, HasChild and the RichTextBlock constructor
// climb through parent, so a child pushed straight into the vector would break them. The returned
// reference stays valid as the vector grows because the nodes are held by pointer.
HtmlNode& HtmlNode::Append(std::unique_ptr<HtmlNode> child) {
    child->parent = this;
    children.push_back(std::move(child));
    return *children.back();
}

// The parent pointer stays null, so the copy is detached until it is passed to Append.
std::unique_ptr<HtmlNode> HtmlNode::ShallowCopy() const {
    auto copy = std::make_unique<HtmlNode>();
    copy->kind = kind;
    copy->name = name;
    copy->attributes = attributes;
    copy->text = text;
    copy->originalText = originalText;
    copy->isVoid = isVoid;
    return copy;
}

std::string HtmlNode::InnerText(bool asWritten) const {
    if (kind == Kind::Text) return asWritten ? originalText : text;
    if (kind == Kind::Comment) return {};
    std::string out;
    for (const auto& child : children) out += child->InnerText(asWritten);
    return out;
}

std::string HtmlNode::Path() const {
    if (!parent || kind == Kind::Document) return {};
    // The index is one more than the number of earlier siblings of the same kind and name. For
    // children h1, p, p the second p passes one match and becomes "p[2]"; the h1 does not count.
    int index = 1;
    for (const auto& sibling : parent->children) {
        if (sibling.get() == this) break;
        if (sibling->kind == kind && sibling->name == name) ++index;
    }
    return parent->Path() + "/" + name + "[" + std::to_string(index) + "]";
}

Engine::Expected<std::unique_ptr<HtmlNode>> ParseHtmlDocument(std::string_view html) {
    // Counting '<' is a cheap estimate made before any parsing: closing tags, comments and stray
    // signs count too. 10000 elements with closing tags make exactly 20000 and still pass.
    if (static_cast<size_t>(std::count(html.begin(), html.end(), '<')) > kMaxTags)
        return Engine::Fail("TOO_LARGE",
                            "Document has more than " + std::to_string(kMaxTags) + " tags");
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!output) return Engine::Fail("CORRUPT", "The HTML parser gave no document");
    Converter converter;
    // The conversion must finish before the output is destroyed, since it reads gumbo's nodes.
    // They also refer to the source text, so html has to stay alive until then.
    auto document = converter.Convert(output->document, 0);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    if (!document) return Engine::Fail("TOO_LARGE", converter.error);
    return document;
}

// Anything that is not an img or a element falls to rich text, including texts, comments and
// unknown elements.
IRichInboxPostBlock::BlockType IRichInboxPostBlock::GetBlockType(const HtmlNode& node) {
    if (node.kind == HtmlNode::Kind::Element && node.name == "img") return BlockType::Image;
    if (node.kind == HtmlNode::Kind::Element && node.name == "a") return BlockType::Button;
    return BlockType::RichText;
}

// Climbs from the searched node, so it finds descendants at any depth, not just direct children. A
// node is not its own child.
bool IRichInboxPostBlock::HasChild(const HtmlNode& parent, const HtmlNode& searchFor) {
    for (const HtmlNode* up = searchFor.parent; up; up = up->parent)
        if (up == &parent) return true;
    return false;
}

// --- Rich text -----------------------------------------------------------------------------

RichTextBlock::RichTextBlock(const HtmlNode& node) : m_document(std::make_unique<HtmlNode>()) {
    m_document->kind = HtmlNode::Kind::Document;
    m_document->name = "#document";
    std::vector<const HtmlNode*> chain;
    // The ancestors are copied along with the node so that surrounding formatting survives a cut.
    // Text after an image inside a bold part of a paragraph starts a block with html, body, p, b
    // and the text. The node's own children are not copied here; ParseHtml adds them through
    // AddNode when its walk reaches them.
    for (const HtmlNode* at = &node; at; at = at->parent) chain.push_back(at);
    HtmlNode* under = m_document.get();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const HtmlNode* source = *it;
        if (source->kind != HtmlNode::Kind::Element && source->kind != HtmlNode::Kind::Text)
            continue;
        under = &under->Append(source->ShallowCopy());
    }
}

void RichTextBlock::AddNode(const HtmlNode& node) {
    HtmlNode* target = m_document.get();
    const HtmlNode* parent = node.parent;
    if (parent && parent->kind != HtmlNode::Kind::Document) {
        const std::string path = parent->Path();
        target = SelectPath(*m_document, path);
        // The path counts siblings in the full document, while this tree starts where the block
        // started. For a block that begins in the second paragraph, the path says p[2] but the
        // copy holds that paragraph as its first p, so nothing is selected and the search goes by
        // name.
        if (!target) target = LastElementNamed(*m_document, parent->name);
        if (!target) {
            Log::Warning("[ZAD+] Parent not found " + path);
            target = m_document.get();
        }
    }
    if (node.kind != HtmlNode::Kind::Element && node.kind != HtmlNode::Kind::Text) {
        Log::Warning(Text::Fill("[ZAD+] Unknown node type {0}",
                                node.kind == HtmlNode::Kind::Comment ? "Comment" : "Document"));
        return;
    }
    target->Append(node.ShallowCopy());
    // Drops the cached markup, so the next RichLabelText call converts the tree with the new node
    // in it.
    m_richLabelText.clear();
}

const std::string& RichTextBlock::RichLabelText() const {
    // An empty string doubles as "not converted yet". A tree that really converts to nothing is
    // therefore converted again on each call, with the same result.
    if (m_richLabelText.empty()) m_richLabelText = ConvertHtmlToRichText(*m_document);
    return m_richLabelText;
}

std::string RichTextBlock::ConvertHtmlToRichText(const HtmlNode& node) {
    if (node.kind == HtmlNode::Kind::Text) return node.text;
    std::string inner;
    // Children are converted first, so the tag tests below only decide what to put around finished
    // markup. Exact label tags are tried first, then tags with a value, then HTML elements. An
    // element that matches none loses its tag but keeps its text.
    for (const auto& child : node.children) inner += ConvertHtmlToRichText(*child);
    if (node.kind != HtmlNode::Kind::Element) return inner;
    const std::string& name = node.name;
    const auto& exact = RichTagsExact();
    // The closing tag drops the value: an element named "color=#00ff00" is closed with plain
    // "color". For a name without '=', such as "noparse", find gives npos and the whole name is
    // used.
    if (std::find(exact.begin(), exact.end(), name) != exact.end())
        return node.isVoid ? "<" + name + ">" : "<" + name + ">" + inner + "</" + name + ">";
    for (const auto& prefix : RichTagsStartsWith())
        if (name.starts_with(prefix))
            return "<" + name + ">" + inner + "</" + name.substr(0, name.find('=')) + ">";
    if (auto handled = HtmlTagHandler(node, inner)) return *handled;
    return inner;
}

std::string RichTextBlock::ParseRGB(const std::string& colorStr) {
    static const std::regex rgb(R"(rgb\((\d{1,3}),\s*(\d{1,3}),\s*(\d{1,3})\))");
    std::smatch match;
    // regex_search accepts the rgb form anywhere in the string. At most three digits per part keep
    // stoi in range, and values above 255 are clamped. "rgb(300, 0, 16)" becomes 255, 0, 16 and
    // gives "#ff0010": the high four bits select the first hex digit, the low four the second.
    if (std::regex_search(colorStr, match, rgb)) {
        static const char* hex = "0123456789abcdef";
        std::string out = "#";
        for (int i = 1; i <= 3; ++i) {
            const int value = std::min(255, std::stoi(match[i].str()));
            out += hex[value >> 4];
            out += hex[value & 15];
        }
        return out;
    }
    if (const auto color = Engine::TryParseHtmlColor(colorStr)) return Engine::ToHtmlRgb(*color);
    return Lower(colorStr);
}

std::vector<std::pair<std::string, std::string>> RichTextBlock::ParseStyleAttribute(
    const HtmlNode& node) {
    std::vector<std::pair<std::string, std::string>> properties;
    const std::string* style = node.Attribute("style");
    if (!style) return properties;
    size_t start = 0;
    // The bound is inclusive because a trailing semicolon leaves start equal to the size; substr
    // then gives an empty piece, which is skipped. After the last piece without a semicolon, start
    // is set past the size to end the loop.
    while (start <= style->size()) {
        const size_t semicolon = style->find(';', start);
        const std::string piece = Trim(style->substr(
            start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
        start = semicolon == std::string::npos ? style->size() + 1 : semicolon + 1;
        if (piece.empty()) continue;
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t colon; (colon = piece.find(':', from)) != std::string::npos; from = colon + 1)
            parts.push_back(Lower(Trim(piece.substr(from, colon - from))));
        parts.push_back(Lower(Trim(piece.substr(from))));
        // Exactly one colon is required. A piece such as "background:url(a:b)" splits into three
        // parts and "bold" into one; both are logged and skipped, while the other properties are
        // still returned.
        if (parts.size() != 2) {
            Log::Warning("[ZAD+] Incorrect text styling: " + piece + " OF <" + node.name +
                         " style=\"" + *style + "\">");
            continue;
        }
        properties.emplace_back(parts[0], parts[0] == "color" ? ParseRGB(parts[1]) : parts[1]);
    }
    return properties;
}

// A single character from the Unicode Hebrew or Arabic block is enough to turn the whole text
// right to left, even when the rest is Latin.
bool RichTextBlock::IsRightToLeft(std::string_view text) {
    for (const char32_t c : Engine::Utf8::Decode(text))
        if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF)) return true;
    return false;
}

bool RichTextBlock::Render(Engine::GameObject& textBlock) {
    auto* label = textBlock.GetComponent<Engine::RichTextLabel>();
    if (!label) {
        Log::Error("[ZAD+] RichTextBlock.Render: " + textBlock.name() +
                   " has no rich-text label to render into");
        return false;
    }
    label->text = RichLabelText();
    label->rightToLeft = IsRightToLeft(label->text);
    label->alignment =
        label->rightToLeft ? Engine::HorizontalAlignment::Right : Engine::HorizontalAlignment::Left;
    label->verticalAlignment = Engine::VerticalAlignment::Middle;
    return true;
}

// --- Images --------------------------------------------------------------------------------

ImageBlock::ImageBlock(const HtmlNode& node) {
    if (const std::string* src = node.Attribute("src"); src && !src->empty())
        m_url = *src;
    else
        Log::Warning("[ZAD+] Image URL not set.");
}

namespace {
// Works out the width from the anchors and size deltas of the whole parent chain. The topmost
// element has no parent to stretch in, so its size delta is taken as its size. RectHeight does the
// same for the other axis.
float RectWidth(const Engine::GameObject& object) {
    const Engine::GameObject* parent = object.parent();
    if (!parent) return object.rect().sizeDelta.x;
    return object.rect().SizeIn({RectWidth(*parent), 0}).x;
}

float RectHeight(const Engine::GameObject& object) {
    const Engine::GameObject* parent = object.parent();
    if (!parent) return object.rect().sizeDelta.y;
    return object.rect().SizeIn({0, RectHeight(*parent)}).y;
}
}  // namespace

// The texture must not be null, as it is dereferenced below; ImageBlock::Render checks this before
// calling. When both components are present, RawImage is the one filled.
bool ShowTexture(Engine::GameObject& element, const Engine::TexturePtr& texture) {
    if (auto* raw = element.GetComponent<Engine::RawImage>()) {
        raw->texture = texture;
    } else if (auto* image = element.GetComponent<Engine::Image>()) {
        image->sprite = ImageDownloader::ConvertToSprite(texture);
    } else {
        Log::Error("[ZAD+] ImageBlock.Render: " + element.name() + " has no image to render into");
        return false;
    }
    // The picture is already assigned at this point. Without a positive size there is no ratio to
    // divide by, so the element keeps its height.
    if (texture->width <= 0 || texture->height <= 0) return true;
    const float referenceWidth = RectWidth(element);
    // A 512 by 256 picture has ratio 2, so in an element 300 wide it gets a height of 150.
    const float ratio = static_cast<float>(texture->width) / static_cast<float>(texture->height);
    const float newHeight = referenceWidth / ratio;
    Log::Debug(Text::Fill("[ZAD+] ImageBlock.SetAspectRatio({0}): ", element.name()) +
               Text::Fill("Reference width={0} New height={1}", referenceWidth, newHeight));
    if (auto* layout = element.GetComponent<Engine::LayoutElement>()) {
        layout->preferredHeight = newHeight;
    } else {
        // The height itself: on an element stretched by its anchors the size change is only what
        // is added to the stretched height.
        auto& rect = element.rect();
        // With anchors from 0 to 1 in a parent 400 high, the stretched height is 400, and a wanted
        // height of 150 needs a size delta of -250. Equal anchors give 0, and the delta is then
        // the height itself.
        const float stretched =
            element.parent() ? RectHeight(*element.parent()) * (rect.anchorMax.y - rect.anchorMin.y)
                             : 0.0f;
        rect.sizeDelta.y = newHeight - stretched;
    }
    return true;
}

bool ImageBlock::Render(Engine::GameObject& imageBlock) {
    if (!imageBlock.GetComponent<Engine::RawImage>() && !imageBlock.GetComponent<Engine::Image>()) {
        Log::Error("[ZAD+] ImageBlock.Render: " + imageBlock.name() +
                   " has no image to render into");
        return false;
    }
    // True means the element can show an image, not that a picture has arrived. A block without a
    // URL leaves the element as it is.
    if (!m_url) return true;
    const Engine::Ref<Engine::GameObject> element(&imageBlock);
    // The callback captures the element reference and not this block, so it does not need the
    // block to live until the picture arrives. Both the element and the texture are tested first,
    // since either can be missing by then.
    ImageDownloader::Instance().Download(*m_url, [element](Engine::TexturePtr texture) {
        if (auto* target = element.Get(); target && texture) ShowTexture(*target, texture);
    });
    return true;
}

// --- Buttons -------------------------------------------------------------------------------

ButtonBlock::ButtonBlock(const HtmlNode& node, ClickCallback onButtonClick, bool handleOpenUrl)
    : m_onButtonClick(std::move(onButtonClick)), m_handleOpenUrl(handleOpenUrl) {
    if (node.kind != HtmlNode::Kind::Element || node.name != "a") {
        Log::Error("[ZAD+] Invalid HTML node for message button: " + StartTag(node));
        return;
    }
    if (const std::string* href = node.Attribute("href")) m_url = *href;
    if (!m_url || m_url->empty()) Log::Warning("[ZAD+] Button URL not set.");
    // The label takes the text as written in the source, so entities stay encoded, unlike rich
    // text, which uses the decoded form.
    m_label = node.InnerText(true);
}

// The callback runs whether or not a page was opened, and after the attempt to open it. Without a
// URL it receives an empty string.
void ButtonBlock::Click(Engine::OsActions* os) const {
    if (m_handleOpenUrl && m_url && !m_url->empty()) {
        if (os)
            os->OpenUrl(*m_url);
        else
            Log::MissingDependency("no OS actions to open " + *m_url);
    }
    if (m_onButtonClick) m_onButtonClick(GetUrl());
}

bool ButtonBlock::Render(Engine::GameObject& buttonBlock) {
    auto* button = buttonBlock.GetComponentInChildren<Engine::Button>(true);
    if (!button) {
        Log::Error("Given game object (" + buttonBlock.name() +
                   ") has no `Button` component to render");
        return false;
    }
    // The listener owns a copy of the block, with its URL and callback, so a click works even
    // after the block list is gone. The OS actions are looked up at click time, not when the
    // button is rendered.
    const ButtonBlock copy = *this;
    button->onClick.AddListener(
        [copy] { copy.Click(Engine::Runtime::FindProvided<Engine::OsActions>()); });
    if (auto* label = buttonBlock.GetComponentInChildren<Engine::Label>(true))
        label->text = m_label;
    else if (auto* rich = buttonBlock.GetComponentInChildren<Engine::RichTextLabel>(true))
        rich->text = m_label;
    return true;
}

// --- Cutting a body ------------------------------------------------------------------------

PostBlockList ParseHtml(std::string_view body, const std::string& languageCode,
                        const std::string& subject, ButtonBlock::ClickCallback onButtonClick,
                        bool handleOpenUrl) {
    PostBlockList blocks;
    const auto parsed = ParseHtmlDocument(body);
    if (!parsed) {
        Log::Warning("[ZAD+] HTML parsing problem: " + languageCode + " " + subject +
                     " message=" + parsed.error().message);
        return blocks;
    }
    const HtmlNode& document = **parsed;
    const HtmlNode* start = FindFirstElement(document, "body");
    if (!start) start = &document;
    std::vector<const HtmlNode*> nodes;
    Preorder(*start, nodes);
    const HtmlNode* consumed = nullptr;
    for (const HtmlNode* node : nodes) {
        // The contents of an image or button already belong to that block; without this test a
        // link's text would appear again as rich text. In document order the descendants follow
        // directly, so one pointer is enough.
        if (consumed && IRichInboxPostBlock::HasChild(*consumed, *node)) continue;
        switch (IRichInboxPostBlock::GetBlockType(*node)) {
            case IRichInboxPostBlock::BlockType::Image:
                blocks.push_back(std::make_shared<ImageBlock>(*node));
                consumed = node;
                break;
            case IRichInboxPostBlock::BlockType::Button:
                // The callback is copied rather than moved, because a body can hold several links
                // and each button needs its own.
                blocks.push_back(
                    std::make_shared<ButtonBlock>(*node, onButtonClick, handleOpenUrl));
                consumed = node;
                break;
            case IRichInboxPostBlock::BlockType::RichText: {
                // Rich text continues only while the newest block is rich text. For a paragraph
                // "Hi", a link "Go", then "there", the paragraph opens a block and "Hi" joins it,
                // the link becomes a button, "Go" is skipped, and "there" opens a second text
                // block: three blocks in all.
                auto* last =
                    blocks.empty() ? nullptr : dynamic_cast<RichTextBlock*>(blocks.back().get());
                // Blank nodes are dropped only where they would start a block. Inside a running
                // block they are kept, so the space between two words or elements is not lost.
                if (last)
                    last->AddNode(*node);
                else if (!Trim(node->InnerText()).empty())
                    blocks.push_back(std::make_shared<RichTextBlock>(*node));
                consumed = nullptr;
                break;
            }
        }
    }
    return blocks;
}

}  // namespace Vantor::Dadadez::Messaging
