#pragma once

#include <string>

#include <QString>

// The property categories (ids 0 to 99) under which fields are grouped. A
// registration names a field's category by id and attaches the category's
// display text to the field.
namespace Qivx::Zel2::QivKestoForge::KfAttributes {

struct CategoryInfo {
    std::string key;
    // Untranslated: what a field's category attribute carries.
    std::string displayText;
    QString translatedText;
    QString secondText;
};

// Start-up, after the value types and before the class registrations; does
// nothing when the table is already built.
void InitializeCategoryTable();

// The display text of the category, or an empty text for an id that is not
// in the table (also before the table is built). Never inserts.
const std::string& GetCategoryDisplayInfo(int id);

// Program end.
void ClearCategoryTable();

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
