// What a phone (or anything else) sends the emulator: the first line is a database path and a
// Range header, the rest a JSON request body.
#include "emulator/Range.h"
#include "emulator/ServerImpl.h"
#include "emulator/Tree.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantor::Emulator;
    const auto text = Vantor::Fuzz::AsText(data, size);
    const auto newline = text.find('\n');
    const auto head = text.substr(0, newline);
    const auto body =
        newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);

    if (const auto path = ParsePath(head)) (void)JoinPath(*path);
    const auto range = EvaluateRange(head, 1000);
    (void)ContentRange(range, 1000);
    (void)ParseHttpDate(head);
    if (auto json = ParseBody(std::string(body))) {
        if (IsStorableValue(*json)) {
            Tree tree;
            tree.Set({"users", "u"}, NormaliseValue(std::move(*json)));
        }
    }
    return 0;
}
