// Post bodies cut into blocks and turned into the rich-text label's markup.

#include <gtest/gtest.h>

#include "app/liveops/ImageDownloader.h"
#include "app/liveops/PostBlocks.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "tests/app/liveops/LiveopsWorld.h"

namespace Vantor::Dadadez::Messaging {
namespace {

using Kind = IRichInboxPostBlock::BlockType;

// One line per block: "T:<markup>", "I:<url>" or "B:<url>|<label>".
std::vector<std::string> Describe(const PostBlockList& blocks) {
    // Turns blocks into plain strings so that a whole list can be compared at once and a failure
    // prints readably.
    std::vector<std::string> out;
    for (const auto& block : blocks) {
        switch (block->Type()) {
            case Kind::RichText:
                // The casts are unchecked and rely on Type() naming the real class of the block.
                out.push_back("T:" + static_cast<const RichTextBlock&>(*block).RichLabelText());
                break;
            case Kind::Image:
                out.push_back("I:" +
                              static_cast<const ImageBlock&>(*block).Url().value_or("<none>"));
                break;
            case Kind::Button: {
                const auto& b = static_cast<const ButtonBlock&>(*block);
                out.push_back("B:" + b.Url().value_or("<none>") + "|" + b.Label());
                break;
            }
        }
    }
    return out;
}

// Stands in for a post whose language and subject do not matter. There is no click callback, so
// the buttons of these blocks are only described, not pressed.
PostBlockList Parse(const std::string& body) {
    return ParseHtml(body, "en", "subject", nullptr, true);
}

struct MarkupCase {
    const char* html;
    const char* markup;
};

// Bodies without images or links, which must come out as one text block with exactly this markup.
TEST(HtmlToMarkup, Table) {
    // Later style properties wrap earlier ones: "color; text-align" gives the align tag outside
    // the color tag, and the reverse order swaps them. Color parts are capped at 255, so rgb(300,
    // 10, 0) becomes #ff0a00, while unknown color names pass through in lower case. Unsupported
    // styles and tags vanish but their text stays. Tags still open when a paragraph ends are
    // closed there and opened again for the text that follows, as in the "bold both" row.
    const MarkupCase cases[] = {
        {"<p>Hi <b>there</b></p>", "Hi <b>there</b>\n"},
        {"<h1>Title</h1>", "<size=200%>Title</size>"},
        {"<h2>T</h2><h3>U</h3>", "<size=160%>T</size><size=130%>U</size>"},
        {"<ul><li>A</li><li>B</li></ul>", "* A* B"},
        {"<ul><li>A</li>\n<li>B</li></ul>", "* A\n* B"},
        {"<strong>s</strong><em>e</em><i>i</i><u>u</u><s>x</s><sup>2</sup><sub>1</sub>",
         "<b>s</b><i>e</i><i>i</i><u>u</u><s>x</s><sup>2</sup><sub>1</sub>"},
        {"a<br>b", "a<br>b"},
        {"<p style=\"color: RGB(255, 0, 0); text-align: center\">x</p>",
         "<align=center><color=#ff0000>x</color></align>\n"},
        {"<p style=\"text-align:right;color:#00F\">x</p>",
         "<color=#0000ff><align=right>x</align></color>\n"},
        {"<p style=\"font-weight: bold\">x</p>", "x\n"},
        {"<span style=\"color: rgb(300, 10, 0)\">x</span>", "<color=#ff0a00>x</color>"},
        {"<span style=\"color: papayawhip\">x</span>", "<color=papayawhip>x</color>"},
        {"<span style=\"font-size: 3px\">x</span>", "x"},
        {"<font color=\"red\">x</font>", "<color=#ff0000>x</color>"},
        {"<font color=\"Weird\">x</font><font>y</font>", "<color=weird>x</color>y"},
        {"<color=#00ff00>green</color>", "<color=#00ff00>green</color>"},
        {"<size=120%>big</size>", "<size=120%>big</size>"},
        {"<div><section>plain <blink>old</blink></section></div>", "plain old"},
        {"Fish &amp; chips &lt;3", "Fish & chips <3"},
        {"<p><b>bold <i>both</p> after", "<b>bold <i>both</i></b>\n<b><i> after</i></b>"},
        {"<p>one<p>two", "one\ntwo\n"},
        {"<p>a<!-- note -->b</p>", "ab\n"},
        {"<mark>m</mark><nobr>n</nobr><lowercase>l</lowercase>",
         "<mark>m</mark><nobr>n</nobr><lowercase>l</lowercase>"},
    };
    for (const auto& c : cases) {
        const auto blocks = Parse(c.html);
        // Checked before the first block is read below; an empty list would otherwise be indexed
        // out of range.
        ASSERT_EQ(blocks.size(), 1u) << c.html;
        EXPECT_EQ(Describe(blocks)[0], std::string("T:") + c.markup) << c.html;
    }
}

// An image or a link ends the current text block, and the text after it starts a new one, so the
// blocks keep the order of the body.
TEST(HtmlToBlocks, ImagesAndLinksCutTheText) {
    struct Case {
        const char* html;
        std::vector<std::string> blocks;
    };
    // A paragraph cut by a link ends with a line break on both sides of it: "Before \n", the
    // button, " after\n". In the button the address is decoded ("&amp;" becomes "&"), but the
    // label keeps its entities. Text of nothing but spaces gives no block, and an image inside a
    // link is dropped, which leaves an empty label.
    const Case cases[] = {
        {"<p>Hi <b>there</b></p><img src=\"x\"><p>Bye</p>",
         {"T:Hi <b>there</b>\n", "I:x", "T:Bye\n"}},
        {"<p>Before <a href=\"http://a/?x=1&amp;y=2\">Go &amp; see</a> after</p>",
         {"T:Before \n", "B:http://a/?x=1&y=2|Go &amp; see", "T: after\n"}},
        {"<img src=\"a\"><img src=\"b\">", {"I:a", "I:b"}},
        {"<img>", {"I:<none>"}},
        {"<a>no address</a>", {"B:<none>|no address"}},
        {"   <p> </p>", {}},
        {"", {}},
        {"<a href=\"u\"><img src=\"inside\"></a>", {"B:u|"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Describe(Parse(c.html)), c.blocks) << c.html;
}

// A body that cannot be handled gives an empty list and no exception, so one bad post does not
// stop the others.
TEST(HtmlToBlocks, TooDeepADocumentGivesNoBlocksAndAWarning) {
    auto log = std::make_shared<Engine::CaptureSink>();
    // There is no world in this test to collect the log, so the sink is put in place by hand for
    // the length of the test.
    Engine::ScopedSink scoped(log);
    std::string deep;
    // Sixty tags opened inside one another and never closed; the text sits at the deepest level.
    for (int i = 0; i < 60; ++i) deep += "<span>";
    deep += "x";
    // Nothing is returned for the part above the limit either: the result is all or nothing.
    EXPECT_TRUE(ParseHtml(deep, "fr", "Sujet", nullptr, true).empty());
    // Language and subject are in the warning so that the post can be found among its
    // translations.
    EXPECT_TRUE(
        log->Contains(Engine::LogLevel::Warning, "[ZAD+] HTML parsing problem: fr Sujet message="));
    std::string many;
    // The opposite shape: 210,000 characters of tags side by side, hardly nested and without any
    // text.
    for (int i = 0; i < 30000; ++i) many += "<b></b>";
    EXPECT_TRUE(Parse(many).empty());
}

// One right-to-left letter anywhere is enough, even after Latin text. Bytes that are not valid
// UTF-8 count as left to right and must not throw.
TEST(HtmlToBlocks, DirectionFollowsTheScript) {
    EXPECT_TRUE(RichTextBlock::IsRightToLeft("مرحبا"));
    EXPECT_TRUE(RichTextBlock::IsRightToLeft("hello שלום"));
    EXPECT_FALSE(RichTextBlock::IsRightToLeft("hello"));
    EXPECT_FALSE(RichTextBlock::IsRightToLeft("\xff\xfe broken"));
}

// Blocks do not create elements; they fill in the components of the object they are given and
// return false if the needed one is absent.
TEST(PostBlocks, RenderIntoSceneElements) {
    Testing::LiveopsWorld world(0, false);
    std::vector<std::string> clicked;
    // The link cuts the body into three: Hebrew text, the button and Latin text, in that order,
    // and the test picks them by index.
    const auto blocks = ParseHtml(
        "<p>שלום</p><a href=\"http://s/x\">Go</a><p>Latin</p>", "he", "s",
        [&](const std::string& url) { clicked.push_back(url); }, false);
    ASSERT_EQ(blocks.size(), 3u);
    auto* text = world.runtime.CreateObject("text");
    auto* label = text->AddComponent<Engine::RichTextLabel>();
    ASSERT_TRUE(blocks[0]->Render(*text));
    EXPECT_EQ(label->text, "שלום\n");
    EXPECT_TRUE(label->rightToLeft);
    EXPECT_EQ(label->alignment, Engine::HorizontalAlignment::Right);
    EXPECT_EQ(label->verticalAlignment, Engine::VerticalAlignment::Middle);
    // Drawn into the same label on purpose: the alignment set for the Hebrew text must be put back
    // to left, as elements may be filled more than once.
    ASSERT_TRUE(blocks[2]->Render(*text));
    EXPECT_EQ(label->alignment, Engine::HorizontalAlignment::Left);

    auto* buttonObject = world.runtime.CreateObject("button");
    // The caption sits on a child object, so the button block has to look below the object that
    // holds the Button.
    auto* caption =
        world.runtime.CreateObject("caption", buttonObject)->AddComponent<Engine::Label>();
    auto* button = buttonObject->AddComponent<Engine::Button>();
    ASSERT_TRUE(blocks[1]->Render(*buttonObject));
    EXPECT_EQ(caption->text, "Go");
    // A press reaches the callback given to ParseHtml, with the address of this block.
    button->onClick.Invoke();
    EXPECT_EQ(clicked, std::vector<std::string>{"http://s/x"});

    // An object without any components, for the failing path of both the text and the button
    // block.
    auto* bare = world.runtime.CreateObject("bare");
    EXPECT_FALSE(blocks[0]->Render(*bare));
    EXPECT_FALSE(blocks[1]->Render(*bare));
    EXPECT_TRUE(world.log->Contains(
        Engine::LogLevel::Error, "Given game object (bare) has no `Button` component to render"));
}

// A picture keeps its proportions at its element's width, whether the element has a height of
// its own or is stretched over its parent (the landscape inbox's featured banner).
TEST(PostBlocks, APictureTakesTheHeightItsProportionsGive) {
    Testing::LiveopsWorld world(0, false);
    auto* area = world.runtime.CreateObject("area");
    // The element below spans the full width of this area, so the picture will be 800 wide.
    area->rect().sizeDelta = {800, 1000};
    auto picture = Engine::MakeTexture("banner");
    // Twice as wide as high, so at a width of 800 the height has to become 400.
    picture->Resize(400, 200);
    for (const bool stretched : {false, true}) {
        SCOPED_TRACE(stretched ? "stretched" : "own height");
        auto* element = world.runtime.CreateObject("image", area);
        element->AddComponent<Engine::RawImage>();
        auto& rect = element->rect();
        // Horizontally the anchors span the parent in both cases. Vertically they either meet in
        // the middle, so the height is the element's own, or span the parent, so the parent's 1000
        // is already part of the height.
        rect.anchorMin = {0, stretched ? 0.0f : 0.5f};
        rect.anchorMax = {1, stretched ? 1.0f : 0.5f};
        // A height that is wrong in both cases, so the test fails if ShowTexture leaves it alone.
        rect.sizeDelta = {0, 300};
        ASSERT_TRUE(ShowTexture(*element, picture));
        EXPECT_FLOAT_EQ(rect.SizeIn({800, 1000}).x, 800);
        // Measured against the parent instead of reading sizeDelta, which needs a different value
        // in each case to give the same 400.
        EXPECT_FLOAT_EQ(rect.SizeIn({800, 1000}).y, 400);
    }
}

// Requests for an address already being fetched join that download, and a finished image is then
// served from disk without the network.
TEST(ImageDownloader, OneDownloadForTwoRequestsThenTheDiskCache) {
    Testing::LiveopsWorld world;
    ImageDownloader downloader((world.folder.Path() / "data").string());
    const std::string url = world.ContentUrl() + "/liveops/images/welcome.png";
    std::vector<Engine::TexturePtr> textures;
    downloader.Download(url, ImageDownloader::TextureCallback(
                                 [&](Engine::TexturePtr t) { textures.push_back(t); }));
    // Made before any frame has run, so the first download cannot have finished yet.
    downloader.Download(url, ImageDownloader::TextureCallback(
                                 [&](Engine::TexturePtr t) { textures.push_back(t); }));
    EXPECT_EQ(downloader.DownloadsInFlight(), 1u);
    // Both callbacks must be called by the one download; if the second were lost, this would time
    // out.
    ASSERT_TRUE(world.TickUntil([&] { return textures.size() == 2; }));
    EXPECT_EQ(textures[0]->width, 640);
    EXPECT_EQ(world.log->Count("[ZAD+] Starting to download: " + url), 1u);
    EXPECT_EQ(world.log->Count("[ZAD+] Image already downloading: " + url), 1u);
    EXPECT_TRUE(
        std::filesystem::exists(downloader.CacheDirectory() + ImageDownloader::ConvertMD5(url)));

    world.server.Stop();  // the cache alone serves it now
    bool again = false;
    // No frame is run between this call and the check, so a cached image has to reach its callback
    // before Download returns. It also shows that a file stored for a texture request serves a
    // sprite request.
    downloader.Download(url, ImageDownloader::SpriteCallback([&](Engine::Sprite s) {
                            again = s.texture != nullptr && s.pivot.x == 0.5f;
                        }));
    EXPECT_TRUE(again);
    EXPECT_TRUE(world.log->Contains("[ZAD+] Using the cached image file: " + url));

    // A bad address is only logged.
    downloader.Download("not a url", ImageDownloader::TextureCallback([](Engine::TexturePtr) {}));
    EXPECT_TRUE(
        world.log->Contains(Engine::LogLevel::Warning, "[ZAD+] Image URL is not valid: not a url"));
    // The digest of the address is the file name in the cache, in upper case. Another spelling
    // would leave files already cached unfound.
    EXPECT_EQ(ImageDownloader::ConvertMD5("http://x/a.png"), "D4EAAF0E8567CB8FFC6ECF52CBF06662");
}

// A failure does not call the waiting callbacks and does not drop them: they are answered by the
// next successful download of the same address.
TEST(ImageDownloader, AFailedDownloadKeepsTheWaitingCallbacksForTheNextOne) {
    Testing::LiveopsWorld world;
    ImageDownloader downloader((world.folder.Path() / "data").string());
    const std::string url = world.ContentUrl() + "/liveops/images/later.png";
    int served = 0;
    // No file exists at this address yet, so the server cannot deliver it.
    downloader.Download(url,
                        ImageDownloader::TextureCallback([&](Engine::TexturePtr) { ++served; }));
    // Waits on the number of downloads, because the callback gives no sign of a failure.
    ASSERT_TRUE(world.TickUntil([&] { return downloader.DownloadsInFlight() == 0; }));
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Error, "[ZAD+] Image download error: "));
    EXPECT_EQ(served, 0);
    // Now the same address has an image behind it.
    std::filesystem::copy_file(world.ContentDir() / "liveops/images/welcome.png",
                               world.ContentDir() / "liveops/images/later.png");
    downloader.Download(url,
                        ImageDownloader::TextureCallback([&](Engine::TexturePtr) { ++served; }));
    // One call for the request that failed and one for the new request.
    ASSERT_TRUE(world.TickUntil([&] { return served == 2; }));
}

}  // namespace
}  // namespace Vantor::Dadadez::Messaging
