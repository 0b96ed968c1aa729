#include "script/KfApiBase.h"

#include <exception>
#include <utility>

#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

// Version-control events around every Execute.
constexpr int kBeforeExecute = 10;
constexpr int kAfterExecute = 11;

// Runs one step of a command; an exception becomes a failure with its text.
template <class Step>
bool Guarded(Step&& step, std::string& errorMessage, bool* threw = nullptr)
{
    try {
        return step();
    } catch (const std::exception& error) {
        errorMessage = error.what();
    } catch (const char* text) {
        errorMessage = text ? text : "";
    } catch (...) {
        errorMessage = "Unexpected exception.";
    }
    if (threw)
        *threw = true;
    return false;
}

void SendVersionControl(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, int code)
{
    KfCore::KfVersionControlEventArgs event(code);
    manager.Notify(sender, &event);
}

} // namespace

void KfApiBase::WriteSuccess(KfApiJsonWriter& writer) { writer.Write("status", "success"); }

bool KfApiBase::Fail(KfApiJsonWriter& writer)
{
    writer.Write("status", "error");
    writer.Write("message", errorMessage_);
    return false;
}

bool KfApiBase::Run(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, KfApiObjectTable& table,
                    KfApiJsonObject arguments, KfApiJsonWriter& writer)
{
    errorMessage_.clear();
    logMessage_.clear();
    const KfApiJsonWriter::Mark beforeResult = writer.GetMark();

    const bool parsed = Guarded(
        [&] {
            Reset();
            return ParseArguments(table, std::move(arguments));
        },
        errorMessage_);
    if (!parsed)
        return Fail(writer);

    bool executed = Guarded(
        [&] {
            SendVersionControl(sender, manager, kBeforeExecute);
            return Execute(sender, manager);
        },
        errorMessage_);
    if (!Guarded(
            [&] {
                SendVersionControl(sender, manager, kAfterExecute);
                return true;
            },
            errorMessage_))
        executed = false;
    if (!executed)
        return Fail(writer);

    bool threw = false;
    if (Guarded([&] { return WriteResponse(table, writer); }, errorMessage_, &threw))
        return true;
    // Whatever the command wrote before it stopped goes.
    writer.Rewind(beforeResult);
    if (!threw)
        errorMessage_ = KfApiMessage::TooManyResponseObjects();
    return Fail(writer);
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
