#include "profiler/window/ProfilerSettings.h"

#include <QLocale>
#include <QVariant>

namespace Qivx::Zel2::Profiler {

std::unique_ptr<QSettings> OpenApplicationSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Profiler", "ProfilerApp");
}

std::unique_ptr<QSettings> OpenProfilerSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "ProfilerViewer",
                                       "ProfilerViewer_v101");
}

bool ReadStoredBool(const QSettings& store, const QString& key, bool fallback)
{
    const QVariant value = store.value(key);
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

int ReadStoredInt(const QSettings& store, const QString& key, int fallback)
{
    bool ok = false;
    const int value = store.value(key).toInt(&ok);
    return ok ? value : fallback;
}

int DefaultLanguage() { return QLocale::system().language() == QLocale::Japanese ? 1 : 0; }

int StoredLanguage() { return OpenApplicationSettings()->value("language", DefaultLanguage()).toInt(); }

QString FormatTime(std::uint64_t microseconds)
{
    // 64-bit milliseconds, so times past 596 hours still read as a clock.
    const auto ms = static_cast<std::uint64_t>(double(microseconds) / 1000.0 + 0.5);
    return QString("%1:%2:%3.%4")
        .arg(ms / 3'600'000)
        .arg(ms % 3'600'000 / 60'000, 2, 10, QChar('0'))
        .arg(ms % 60'000 / 1000, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'));
}

QString FormatTimeRange(TimeRange range)
{
    return QString("%1 - %2 (%3 - %4)")
        .arg(FormatTime(range.first), FormatTime(range.second))
        .arg(range.first)
        .arg(range.second);
}

} // namespace Qivx::Zel2::Profiler
