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
    LocaleText(QString localeName, QString text);

    QString localeName;
    QString text;
};

// A display text with per-locale variants. Built from one text it gives that
// text for every locale; built from a list, the first entry is the fallback.
// As a class attribute its text names new objects of the class. Its static
// side is the message catalogue: message sets (enumeration types) of numbered
// messages, read in the catalogue language.
class LocalizeTextAttribute : public TextAttribute {
public:
    explicit LocalizeTextAttribute(QString text);
    // The same with the text's UTF-8 given, where the caller has it.
    LocalizeTextAttribute(QString text, std::string utf8Text);
    explicit LocalizeTextAttribute(std::vector<LocaleText> texts);
    QIV_ATTRIBUTE_TYPE(LocalizeTextAttribute)

    // The text given to the one-text constructor; empty for a list.
    const std::string& Text() const override { return defaultTextStd_; }
    const QString& GetDefaultText() const { return defaultText_; }
    const std::vector<LocaleText>& GetTexts() const { return texts_; }

    // The text of that locale, else the default text. A bare language such as
    // "ja" finds the first text of that language ("ja_JP").
    const QString& GetLocaleText(const QString& localeName) const;
    // The text of the system locale, whatever the catalogue language.
    const QString& GetSystemLocaleText() const;

    // The message in the catalogue language (the system locale's name when
    // none is set): the text whose locale is exactly that name, else the
    // English text. "ja" or "zh_TW" find no translation. Empty for an
    // unknown set or id. Reads without a lock: the catalogue is complete
    // before any other thread starts.
    static QString GetText(const TypeInfo& messageSet, const int& id);
    static std::string GetTextStd(const TypeInfo& messageSet, const int& id);
    // Fills the markers %0 to %99: the first argument goes to every marker of
    // the lowest number, the next to the next number, and so on. Inserted
    // arguments are not searched for markers.
    static std::string GetTextWithArguments(const TypeInfo& messageSet, const int& id,
                                            std::vector<std::string> arguments);

    // The text whose locale is exactly that name, else the default text.
    const QString& GetExactLocaleText(const QString& localeName) const;

private:
    const LocaleText* FindLocaleText(const QString& localeName) const;

    QString defaultText_;
    std::string defaultTextStd_;
    std::vector<LocaleText> texts_;
};

using LocalizeMessageTable = std::map<int, LocalizeTextAttribute>;

// Makes the text the catalogue language. Start-up only: before the catalogue
// is built and before any other thread runs.
void SetLocalizeLanguage(std::string language);

// Whether a translation file was loaded for the interface language; true
// until said otherwise. Without one every text translates to itself, so the
// registrations take their texts as written instead of asking for each.
// Start-up only, before the registrations and before any other thread runs.
void SetTranslationsLoaded(bool loaded);
bool TranslationsLoaded();

// Adds a message set to the catalogue and empties `messages`. The first
// registration of a set stands; a later one is discarded. Start-up only, on
// the main thread, before any other thread runs.
void RegisterLocalizeTexts(const TypeInfo& messageSet, LocalizeMessageTable& messages);

struct RegisteredMessageSet {
    const TypeInfo* messageSet;
    const LocalizeMessageTable* messages;
};
// The sets of the catalogue in the order of their registration.
std::vector<RegisteredMessageSet> GetRegisteredMessageSets();

// Fills the markers %0 to %99 of `text` as GetTextWithArguments does, for
// texts that are not in the catalogue.
std::string FillMessageArguments(const QString& text, std::vector<std::string> arguments);

// The attribute on the class itself (bases are not searched), or null. Throws
// the registry's error for an unregistered class.
LocalizeTextAttribute* GetLocalizeTextAttribute(const TypeInfo& classType);

} // namespace Qivx::SprockQt::Attributes
