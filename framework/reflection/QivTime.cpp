#include "framework/reflection/QivTime.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "framework/objects/Selka2NumberText.h"
#include "platform/time/LocalTime.h"

namespace {

// The first three tokens of `part` separated by `separator`, each running to
// the next separator or to the end; false when there are fewer than three.
bool TakeThreeTokens(const std::string& part, char separator, std::vector<std::string>& tokens)
{
    tokens.clear();
    std::string::size_type start = 0;
    while (tokens.size() < 3) {
        if (start > part.size())
            return false;
        std::string::size_type end = part.find(separator, start);
        if (end == std::string::npos)
            end = part.size();
        tokens.push_back(part.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool HasLengths(const std::vector<std::string>& tokens, std::size_t first, std::size_t firstAlt, std::size_t second,
                std::size_t third)
{
    return (tokens[0].size() == first || tokens[0].size() == firstAlt) && tokens[1].size() == second &&
           tokens[2].size() == third;
}

} // namespace

const qiv_time& qiv_time::Now(qiv_time& time)
{
    using namespace std::chrono;
    time.seconds_ = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    return time;
}

double qiv_time::DiffTime(const qiv_time& other) const
{
    return static_cast<double>(seconds_ - other.seconds_);
}

void qiv_time::ToString(const qiv_time& time, std::string& text)
{
    std::tm local{};
    if (time.IsEmpty() || !Qivx::Platform::ToLocalTime(time.seconds_, local)) {
        text.clear();
        return;
    }
    using Qivx::Selka::IntToStringPadded;
    text = IntToStringPadded(local.tm_year + 1900, 4) + "/" + IntToStringPadded(local.tm_mon + 1, 2) + "/" +
           IntToStringPadded(local.tm_mday, 2) + " " + std::to_string(local.tm_hour) + ":" +
           IntToStringPadded(local.tm_min, 2) + ":" + IntToStringPadded(local.tm_sec, 2);
}

bool qiv_time::FromString(const std::string& text, qiv_time& time)
{
    if (text.size() != 18 && text.size() != 19)
        return false;
    std::string::size_type blank = text.find(' ');
    if (blank == std::string::npos)
        return false;
    std::vector<std::string> date;
    std::vector<std::string> clock;
    if (!TakeThreeTokens(text.substr(0, blank), '/', date) || !HasLengths(date, 4, 4, 2, 2))
        return false;
    if (!TakeThreeTokens(text.substr(blank + 1), ':', clock) || !HasLengths(clock, 1, 2, 2, 2))
        return false;

    std::tm local{};
    try {
        local.tm_year = Qivx::Selka::StringToInt(date[0]) - 1900;
        local.tm_mon = Qivx::Selka::StringToInt(date[1]) - 1;
        local.tm_mday = Qivx::Selka::StringToInt(date[2]);
        local.tm_hour = Qivx::Selka::StringToInt(clock[0]);
        local.tm_min = Qivx::Selka::StringToInt(clock[1]);
        local.tm_sec = Qivx::Selka::StringToInt(clock[2]);
    } catch (const std::logic_error&) {
        return false;
    }
    // The zone's rules for that date decide daylight saving, not the flag of
    // some other moment.
    local.tm_isdst = -1;
    long long seconds = 0;
    if (!Qivx::Platform::FromLocalTime(local, seconds))
        return false;
    time.seconds_ = seconds;
    return true;
}

bool qiv_time::GetFileModificationTime(const std::string& path, qiv_time& time)
{
    QString name = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
    // Invalid UTF-8 does not survive the round trip.
    if (name.toUtf8() != QByteArray(path.data(), static_cast<int>(path.size())))
        return false;
    QFileInfo info(name);
    if (!info.exists())
        return false;
    QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return false;
    time.seconds_ = modified.toSecsSinceEpoch();
    return true;
}

namespace Qivx {

const TypeInfo& TypeInfoOfTime()
{
    return TypeInfoOf<qiv_time>();
}

} // namespace Qivx
