// The settings file: whatever opens as an object is written, read back and
// written again to the same bytes, and every setting reads the same from the
// rewritten file as from the original.
#include "app/appsettings.h"
#include "fuzzsupport.h"
#include "model/json.h"

#include <tuple>

namespace {

auto readable(const AppSettings &s)
{
    return std::make_tuple(s.saveFolderBookmark(), s.saveFolderPath(), s.namePattern(), s.nameStyle(), s.format(),
                           s.exportSize(), s.add2xSuffix(), s.idleGap(), s.overlayOptions(), s.showInCaptures(),
                           s.animations(), s.saveAsChoices(), s.shortcuts(), s.secondShortcuts(), s.reviewToolBar(),
                           s.reviewTools(), s.trayEdge(), s.trayDisplay(), s.trayMinimised(), s.trayCorner(),
                           s.trayKeepOnTop(), s.trayWidthLeft(), s.trayWidthRight(), s.trayHeightBottom(),
                           s.batchIntoFinder());
}

} // namespace

TOBRINEL_FUZZ_WITH_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    const auto decoded = json::decode(fuzzsupport::bytes(data, size));
    if (!decoded || !decoded->isObject())
        return 0;
    const QJsonObject values = decoded->toObject();
    const auto first = json::encode(values);
    if (!first)
        return 0; // a value the settings could never have written; their writer leaves it out
    const auto again = json::decode(*first);
    check(again.ok() && again->isObject(), "written settings read back", *first);
    const auto second = json::encode(again->toObject());
    check(second.ok() && *second == *first, "encode, decode, encode gives the same bytes", *first);

    const AppSettings original(SettingsStore::inMemory(values));
    const AppSettings rewritten(SettingsStore::inMemory(again->toObject()));
    check(readable(original) == readable(rewritten), "every setting reads the same from the rewritten file",
          *first);
    return 0;
}
