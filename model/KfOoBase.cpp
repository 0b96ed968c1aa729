#include "model/KfOoBase.h"

#include <cstddef>

#include "model/KfCachedValue.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// Collects names from `object` up to the first path root (or the tree's top)
// and joins them top first, each after a "/". A name that begins with "/" is
// already a path and is the whole answer.
template <class NameOf>
const std::string& BuildToolPath(const KfOoBase& object, NameOf nameOf, std::string& cache)
{
    const std::string& ownName = nameOf(object);
    if (!ownName.empty() && ownName.front() == '/')
        return StoreCachedValue(cache, ownName);
    std::vector<const std::string*> names;
    std::size_t length = 0;
    for (const Selka::Selka2Object* node = &object; node; node = node->GetParent()) {
        const auto* base = dynamic_cast<const KfOoBase*>(node);
        const std::string& name = base ? nameOf(*base) : node->GetName();
        names.push_back(&name);
        length += name.size() + 1;
        if (base && base->IsToolPathRoot())
            break;
    }
    std::string path;
    path.reserve(length);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path += **it;
    }
    return StoreCachedValue(cache, std::move(path));
}

} // namespace

const Selka::Selka2Object* TopOfTree(const Selka::Selka2Object* object)
{
    while (object && object->GetParent())
        object = object->GetParent();
    return object;
}

bool ReadProposedInteger(const Selka::Selka2Variant& value, long long& out)
{
    auto read = [&out](const auto* proposed) {
        if (proposed)
            out = static_cast<long long>(*proposed);
        return proposed != nullptr;
    };
    return read(ReadProposedValue<int>(value)) || read(ReadProposedValue<unsigned int>(value)) ||
           read(ReadProposedValue<long long>(value)) || read(ReadProposedValue<bool>(value)) ||
           read(ReadProposedValue<short>(value)) || read(ReadProposedValue<unsigned short>(value)) ||
           read(ReadProposedValue<unsigned char>(value)) || read(ReadProposedValue<long>(value)) ||
           read(ReadProposedValue<unsigned long>(value)) || read(ReadProposedValue<unsigned long long>(value));
}

KfOoBase::KfOoBase()
{
    qiv_uuid::Create(mOoUniqId);
}

const std::string& KfOoBase::GetToolObjectPath() const
{
    return BuildToolPath(*this, [](const KfOoBase& node) -> const std::string& { return node.GetName(); },
                         mToolObjectPathCache);
}

const std::string& KfOoBase::GetDisplayToolObjectPath() const
{
    return BuildToolPath(*this, [](const KfOoBase& node) -> const std::string& { return node.GetDisplayName(); },
                         mDisplayToolObjectPathCache);
}

int KfOoBase::CheckFieldValue(const std::string&, const Selka::Selka2Variant&) const
{
    return FieldCheckAccepted;
}

bool KfOoBase::IsEditable(const std::string&) const
{
    return true;
}

bool KfOoBase::IsFieldVisible(const std::string&) const
{
    return true;
}

KfOoBusMap* IKfOoBusMapReferenceObject::FindInheritedBusMap(const Selka::Selka2Object& object)
{
    for (const Selka::Selka2Object* node = object.GetParent(); node; node = node->GetParent()) {
        const auto* holder = dynamic_cast<const IKfOoBusMapReferenceObject*>(node);
        if (holder && holder->GetBusMap())
            return holder->GetBusMap();
    }
    return nullptr;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
