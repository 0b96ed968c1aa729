#include "tests/profiler/window/ProfilerWindowSupport.h"

#include "tests/profiler/window/ProfilerHubSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

namespace QivProfilerTest {

using namespace Qivx::Zel2::Profiler;

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

WindowHost::WindowHost()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    std::string path = Root();
    instance.Notify(8, {path.data()});
    instance.SetLogCallback([this](ReceivedEventType type, Profiler::EventParameter) {
        requests.push_back(type);
        return type == ConnectRequest ? connectAnswer : true;
    });
    SetMessageAsker([this](const MessageBoxRequest& request) {
        boxes.push_back(request);
        if (onBox)
            onBox(request);
        if (answers.empty())
            return QMessageBox::No;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

namespace {
QString& RunSettings()
{
    static QString folder;
    return folder;
}
} // namespace

void UseRunSettings(const QString& folder)
{
    RunSettings() = folder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

WindowHost::~WindowHost()
{
    delete window_.data();
    SetMessageAsker({});
    instance.Notify(1, {});
    if (!RunSettings().isEmpty())
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, RunSettings());
}

View::ProfilerWindow& WindowHost::Window()
{
    if (window_ == nullptr)
        window_ = View::ProfilerWindow::CreateProfilerWindow(&instance, nullptr);
    return *window_;
}

std::string WindowHost::Record(const std::string& name, int records)
{
    std::vector<std::vector<std::uint8_t>> bytes{Hub::StartRecord(1, 1'000'000)};
    for (int i = 0; i < records - 1; ++i)
        bytes.push_back(Hub::ErrorRecord(std::uint64_t(i) + 2, 1'000'000 + std::uint64_t(i) * 1000, "E:recorded"));
    return Store(name, bytes);
}

std::string WindowHost::Store(const std::string& name, const std::vector<std::vector<std::uint8_t>>& records)
{
    ProfilerImpl_v1_2 recorder;
    std::string path = Root();
    recorder.Notify(8, {path.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    EXPECT_TRUE(recorder.Notify(0, {&mode, folder.data()}));
    for (const auto& record : records) {
        const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
        recorder.PushRecords(&header, 1);
    }
    recorder.GetCore().Flush();
    recorder.Notify(1, {});
    return path + "/" + name;
}

} // namespace QivProfilerTest
