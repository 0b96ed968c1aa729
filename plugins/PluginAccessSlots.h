#pragma once

#include <cstdint>

// Slots that every type's access table fills the same way.
namespace Qivx::SprockQt::AccessSlots {

// Every parameter runs from 0 to 1.
void UnitParameterRange(void* instance, std::int32_t index, float* minimum, float* maximum);
// The instance value itself.
void* InstanceItself(void* instance);

} // namespace Qivx::SprockQt::AccessSlots
