#pragma once

#include <string>

#include <QJsonObject>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Arguments that many commands read the same way.
namespace Qivx::Zel2::QivKestoForge::KfApi {

class KfApiObjectTable;

// The text under `first`; the one under `second` only when the first reads
// empty.
std::string GetEither(const QJsonObject& arguments, const char* first, const char* second);
// A text that must be given under one of two keys; empty, with `error` set
// to "<what> is not specified.", when neither holds one.
std::string GetRequired(const QJsonObject& arguments, const char* first, const char* second, const char* what,
                        std::string& error);
// The object handed out under the id at `key`; null for no id or an unknown one.
KfCore::KfOoBase* GetArgumentObject(KfApiObjectTable& table, const QJsonObject& arguments, const char* key);
// The object that the first key names, or the second when the first reads
// empty.
KfCore::KfOoBase* GetEitherObject(KfApiObjectTable& table, const QJsonObject& arguments, const char* first,
                                  const char* second);
// The field name of a value command: "field_name", else "field".
std::string GetFieldName(const QJsonObject& arguments);
// The tree's root (with `strict` only the project root); null, with the
// refusal in `error`, without one.
KfCore::KfOoBase* GetRoot(KfCore::KfCoreManager& manager, bool strict, std::string& error);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
