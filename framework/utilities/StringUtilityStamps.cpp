#include "framework/utilities/StringUtility.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "platform/time/LocalTime.h"

namespace Qivx::SprockQt {

namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

// Reflected polynomial of ISO 3309 / IEEE 802.3. Table k advances a byte by k
// further zero bytes, which lets one step fold sixteen bytes at once.
constexpr CrcTables MakeCrcTables()
{
    CrcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < 16; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

// Sixteen bytes in one step; bytes are combined one by one so the result does
// not depend on the machine's byte order.
inline std::uint32_t Crc32Step16(std::uint32_t crc, const unsigned char* p)
{
    crc ^= std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    std::uint32_t result = kCrcTables[15][crc & 0xFFu] ^ kCrcTables[14][(crc >> 8) & 0xFFu]
        ^ kCrcTables[13][(crc >> 16) & 0xFFu] ^ kCrcTables[12][crc >> 24];
    for (int j = 4; j < 16; ++j)
        result ^= kCrcTables[15 - j][p[j]];
    return result;
}

} // namespace

std::string StringUtility::GetCurrentTimeText()
{
    // Every console and build-log line asks for it: the C library's
    // reentrant conversion, which does not look at the zone file again on
    // each call as the toolkit's clock does.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    std::tm local{};
    if (!Platform::ToLocalTime(milliseconds / 1000, local))
        local = std::tm{};
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(milliseconds % 1000));
    return text;
}

std::string StringUtility::GetTimeStampText()
{
    const QDateTime now = QDateTime::currentDateTime();
    QString time = now.toString(QStringLiteral("hh:mm:ss")).remove(QLatin1Char(':'));
    QString date = now.toString(QStringLiteral("yyyy/MM/dd")).replace(QLatin1Char('/'), QLatin1Char('-'));
    return (date + QLatin1Char('_') + time).toStdString();
}

std::string StringUtility::ToSizeText(unsigned long long bytes, int maxUnit)
{
    static const char* const kUnits[] = {"Byte", "KB", "MB", "GB", "TB"};
    constexpr int kUnitCount = 5;
    double value = static_cast<double>(bytes);
    int unit = 1;
    while (value > 1024.0 && unit != maxUnit && unit < kUnitCount) {
        value *= 1.0 / 1024.0;
        ++unit;
    }
    const int decimals = static_cast<long long>(value + 0.1) >= 20 ? 0 : 1;
    return QString::number(value, 'f', decimals).toStdString() + kUnits[unit - 1];
}

std::string StringUtility::GetMd5Hash(const std::string& text)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Qt takes int lengths: feed long texts in pieces.
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    for (std::size_t done = 0; done < text.size(); done += kPiece)
        hash.addData(text.data() + done, static_cast<int>(std::min(kPiece, text.size() - done)));
    return hash.result().toHex().toStdString();
}

unsigned int StringUtility::Crc32(const void* data, unsigned long long length, unsigned int previous)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t crc = ~static_cast<std::uint32_t>(previous);
    while (length >= 64) {
        for (int step = 0; step < 4; ++step, p += 16)
            crc = Crc32Step16(crc, p);
        length -= 64;
    }
    while (length-- > 0)
        crc = kCrcTables[0][(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

std::string StringUtility::ToCrc32Hex(const std::string& text)
{
    std::ostringstream out;
    out << std::hex << Crc32(text.data(), text.size(), 0);
    return out.str();
}

} // namespace Qivx::SprockQt
