#pragma once

#include "framework/objects/Selka2Manager.h"

namespace Qivx::Selka {

// Suspends undo recording on a manager (none when null) for the guard's
// lifetime, so that recording resumes however a read ends.
class Selka2UndoSuspension {
public:
    explicit Selka2UndoSuspension(Selka2Manager* manager) : manager_(manager)
    {
        if (manager_)
            manager_->SuspendUndo();
    }
    ~Selka2UndoSuspension()
    {
        if (manager_)
            manager_->ResumeUndo();
    }
    Selka2UndoSuspension(const Selka2UndoSuspension&) = delete;
    Selka2UndoSuspension& operator=(const Selka2UndoSuspension&) = delete;

private:
    Selka2Manager* manager_;
};

} // namespace Qivx::Selka
