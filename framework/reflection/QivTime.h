#pragma once

#include <string>

#include "framework/reflection/TypeInfo.h"

// A point in time as whole seconds since 1970-01-01 00:00:00 UTC; 0 means
// that no time is set.
class qiv_time {
public:
    qiv_time() = default;
    explicit qiv_time(long long seconds) : seconds_(seconds) {}

    long long GetSeconds() const { return seconds_; }
    void Clear() { seconds_ = 0; }
    bool IsEmpty() const { return seconds_ == 0; }
    bool operator==(const qiv_time& other) const = default;

    // Stores the current time into `time` and returns it.
    static const qiv_time& Now(qiv_time& time);
    // This time minus `other`, in seconds.
    double DiffTime(const qiv_time& other) const;

    // "YYYY/MM/DD H:MM:SS" in the local time zone (the hour unpadded); an
    // empty text for 0 and for a time the local zone cannot express.
    static void ToString(const qiv_time& time, std::string& text);
    // Reads the form that ToString writes (the hour with one or two digits) as
    // a local time, daylight saving as the zone's rules have it on that date.
    // Out-of-range fields are normalised (February 30 is March 1). On failure
    // returns false and leaves `time` unchanged.
    static bool FromString(const std::string& text, qiv_time& time);
    // The file's last modification time; false, with `time` unchanged, when
    // the path is not valid UTF-8 or the file cannot be examined.
    static bool GetFileModificationTime(const std::string& path, qiv_time& time);

private:
    long long seconds_ = 0;
};

namespace Qivx {
const TypeInfo& TypeInfoOfTime();
}
