#pragma once
// A post body cut into blocks: rich text (converted to the rich-text label's markup), images and
// buttons. The HTML is parsed with gumbo (an HTML5 parser); the blocks keep their own small copy
// of the nodes they need, so they outlive the parse.
//
// Threading: main thread (rendering touches scene elements).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Expected.h"
#include "platform/engine/media/Texture.h"

namespace Vantor::Engine {
class GameObject;
class OsActions;
}  // namespace Vantor::Engine

namespace Vantor::Dadadez::Messaging {

// A node of a parsed HTML document: an element (lower-case name, attributes in order), a text
// or a comment.
struct HtmlNode {
    enum class Kind { Document, Element, Text, Comment };
    Kind kind = Kind::Element;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;          // decoded text (texts and comments)
    std::string originalText;  // the text as written in the source, entities kept
    bool isVoid = false;       // an element the parser treats as having no closing tag
    HtmlNode* parent = nullptr;
    std::vector<std::unique_ptr<HtmlNode>> children;

    const std::string* Attribute(std::string_view attributeName) const;
    HtmlNode& Append(std::unique_ptr<HtmlNode> child);
    // A copy of this node alone: name and attributes, or the text; no children.
    std::unique_ptr<HtmlNode> ShallowCopy() const;
    // The concatenated decoded (or, with `asWritten`, original) texts below this node.
    std::string InnerText(bool asWritten = false) const;
    // "/html[1]/body[1]/p[2]" from the document down to this element.
    std::string Path() const;
};

// The document node. At most 50 nested levels and a bounded number of tags: a larger document is
// refused with "TOO_LARGE".
Engine::Expected<std::unique_ptr<HtmlNode>> ParseHtmlDocument(std::string_view html);

class IRichInboxPostBlock {
  public:
    enum class BlockType { RichText, Image, Button };
    virtual ~IRichInboxPostBlock() = default;
    virtual BlockType Type() const = 0;
    // Fills the given scene element; false (with an error log) when the element lacks the
    // component this block needs.
    virtual bool Render(Engine::GameObject& messageBlock) = 0;

    static BlockType GetBlockType(const HtmlNode& node);
    static bool HasChild(const HtmlNode& parent, const HtmlNode& searchFor);
};

class RichTextBlock final : public IRichInboxPostBlock {
  public:
    static constexpr const char* NEWLINE = "\n";
    explicit RichTextBlock(const HtmlNode& node);
    void AddNode(const HtmlNode& node);
    const std::string& RichLabelText() const;
    BlockType Type() const override { return BlockType::RichText; }
    bool Render(Engine::GameObject& textBlock) override;

    // The markup of one node and its children.
    static std::string ConvertHtmlToRichText(const HtmlNode& node);
    // "#rrggbb" for rgb(r, g, b) and known colours, else the text in lower case.
    static std::string ParseRGB(const std::string& colorStr);
    // Style properties in the order written, names and values trimmed and lower-cased.
    static std::vector<std::pair<std::string, std::string>> ParseStyleAttribute(
        const HtmlNode& node);
    static bool IsRightToLeft(std::string_view text);

  private:
    std::unique_ptr<HtmlNode> m_document;
    mutable std::string m_richLabelText;
};

class ImageBlock final : public IRichInboxPostBlock {
  public:
    explicit ImageBlock(const HtmlNode& node);
    const std::optional<std::string>& Url() const { return m_url; }
    BlockType Type() const override { return BlockType::Image; }
    // Starts the download; the picture appears when it arrives.
    bool Render(Engine::GameObject& imageBlock) override;

  private:
    std::optional<std::string> m_url;
    std::shared_ptr<Engine::GameObject*> m_imageElement;
};

// Shows a picture in an image element at the element's width and the picture's proportions.
bool ShowTexture(Engine::GameObject& element, const Engine::TexturePtr& texture);

class ButtonBlock final : public IRichInboxPostBlock {
  public:
    using ClickCallback = std::function<void(const std::string& url)>;
    // `node` must be an "a" element; anything else gives a block with no URL and an error log.
    ButtonBlock(const HtmlNode& node, ClickCallback onButtonClick, bool handleOpenUrl = true);
    const std::optional<std::string>& Url() const { return m_url; }
    std::string GetUrl() const { return m_url.value_or(""); }
    const std::string& Label() const { return m_label; }
    BlockType Type() const override { return BlockType::Button; }
    bool Render(Engine::GameObject& buttonBlock) override;
    // What a click does: the system browser when asked to, then the callback.
    void Click(Engine::OsActions* os) const;

  private:
    std::optional<std::string> m_url;
    std::string m_label;
    ClickCallback m_onButtonClick;
    bool m_handleOpenUrl = true;
};

using PostBlockList = std::vector<std::shared_ptr<IRichInboxPostBlock>>;

// Cuts a translation's body into blocks; unparsable HTML gives none (logged with the language
// and subject).
PostBlockList ParseHtml(std::string_view body, const std::string& languageCode,
                        const std::string& subject, ButtonBlock::ClickCallback onButtonClick,
                        bool handleOpenUrl);

}  // namespace Vantor::Dadadez::Messaging
