#pragma once

#include <map>
#include <string>
#include <vector>

#include <QString>

#include "framework/utilities/TextAttribute.h"

namespace Qivx::SprockQt::Attributes {

// One text of a localized attribute. Locale names are Qt's ("ja_JP", "zh_CN");
// the English text of a catalogue entry has an empty locale name.
struct LocaleText {
    LocaleText(const char* englishText);
    LocaleText(QString localeName, const char* text);

    QString localeName;
    QString text;
};

// A display text with per-locale variants. Built from one text it gives that
// text for every locale; built from a list, the first entry is the fallback.
// As a class attribute its text names new objects of the class. Its static
// side is the message catalogue: message sets (enumeration types) of numbered
// messages, read in the interface language.
class LocalizeTextAttribute : public TextAttribute {
public:
    explicit LocalizeTextAttribute(QString text);
    explicit LocalizeTextAttribute(std::vector<LocaleText> texts);
    QIV_ATTRIBUTE_TYPE(LocalizeTextAttribute)

    // The text given to the one-text constructor; empty for a list.
    const std::string& Text() const override { return defaultTextStd_; }
    const QString& GetDefaultText() const { return defaultText_; }
    const std::vector<LocaleText>& GetTexts() const { return texts_; }

    // The text of that locale, else the default text. A bare language such as
    // "ja" finds the first text of that language ("ja_JP").
    const QString& GetLocaleText(const QString& localeName) const;
    // The text of the system locale, whatever the interface language.
    const QString& GetSystemLocaleText() const;

    // Start-up only, before the catalogue is registered and before any lookup
    // from another thread.
    static void SetLanguage(std::string language);
    // The first registration of a set wins; a later one is discarded.
    static void RegisterTexts(TypeInfo messageSet, std::map<int, LocalizeTextAttribute> messages);

    // The message in the interface language (the system locale's when none is
    // set), else its English text; empty for an unknown set or number.
    static QString GetText(const TypeInfo& messageSet, const int& id);
    static std::string GetTextStd(const TypeInfo& messageSet, const int& id);
    // Fills the markers %0 to %99: the first argument goes to every marker of
    // the lowest number, the next to the next number, and so on. Inserted
    // arguments are not searched for markers.
    static std::string GetTextWithArguments(const TypeInfo& messageSet, const int& id,
                                            std::vector<std::string> arguments);

private:
    const LocaleText* FindLocaleText(const QString& localeName) const;

    QString defaultText_;
    std::string defaultTextStd_;
    std::vector<LocaleText> texts_;
};

// The attribute on the class itself (bases are not searched), or null. Throws
// the registry's error for an unregistered class.
LocalizeTextAttribute* GetLocalizeTextAttribute(const TypeInfo& classType);

} // namespace Qivx::SprockQt::Attributes
