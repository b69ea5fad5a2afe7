// Any settings file either fails to parse or parses to values that survive being written and
// read back unchanged.
#include "platform/settingsstore.h"

#include <QHash>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::ParsedSettings first = platform::parseSettingsText(text);
    if (!first.ok) return 0;
    const platform::ParsedSettings second = platform::parseSettingsText(platform::formatSettingsText(first.values));
    if (!second.ok || second.values.size() != first.values.size()) std::abort();
    QHash<QString, QString> byKey;
    for (const auto& [key, value] : first.values)
        byKey.insert(key.toLower(), value);
    for (const auto& [key, value] : second.values) {
        if (byKey.value(key.toLower()) != value || !byKey.contains(key.toLower())) std::abort();
    }
    return 0;
}
