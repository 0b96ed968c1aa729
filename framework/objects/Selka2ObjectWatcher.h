#pragma once

namespace Qivx::Selka {

class Selka2Object;

// Told of each node's destruction, on the thread that destroys it, so that a
// holder of addresses (the script API's object ids) never takes a later node
// at a freed address for the one it knew. A watcher must not delete nodes.
class Selka2ObjectWatcher {
public:
    virtual void OnObjectDestroyed(const Selka2Object* node) = 0;

protected:
    ~Selka2ObjectWatcher() = default;
};
void AddObjectWatcher(Selka2ObjectWatcher* watcher);
void RemoveObjectWatcher(Selka2ObjectWatcher* watcher);

} // namespace Qivx::Selka
