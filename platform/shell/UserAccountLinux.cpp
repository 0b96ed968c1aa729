#include "platform/shell/UserAccount.h"

#include <QByteArray>
#include <QString>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace Qivx::Platform {

namespace {

std::string FromLocal8Bit(const char* text) { return QString::fromLocal8Bit(text).toStdString(); }

// The account database entry of the effective user.
std::string AccountName()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return FromLocal8Bit(found->pw_name);
}

} // namespace

std::string LoginName()
{
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return FromLocal8Bit(value.constData());
    }
    return AccountName();
}

} // namespace Qivx::Platform
