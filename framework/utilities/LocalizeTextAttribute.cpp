#include "framework/utilities/LocalizeTextAttribute.h"

#include <QLocale>

#include <algorithm>

#include "framework/reflection/ClassTypeInfo.h"

namespace Qivx::SprockQt::Attributes {

namespace {

struct TypeOrder {
    bool operator()(const TypeInfo& a, const TypeInfo& b) const { return a.GetType().before(b.GetType()); }
};

struct Catalogue {
    std::map<TypeInfo, LocalizeMessageTable, TypeOrder> sets;
    // Nodes of a map stay put, so the order can point into it.
    std::vector<RegisteredMessageSet> order;
};

// Never destroyed: read until the process ends, which frees it.
Catalogue& TheCatalogue()
{
    static Catalogue* const catalogue = new Catalogue;
    return *catalogue;
}

QString& CatalogueLanguage()
{
    static QString language;
    return language;
}

const LocalizeTextAttribute* FindMessage(const TypeInfo& messageSet, int id)
{
    const auto& sets = TheCatalogue().sets;
    auto set = sets.find(messageSet);
    if (set == sets.end())
        return nullptr;
    auto message = set->second.find(id);
    return message == set->second.end() ? nullptr : &message->second;
}

// One pass over the text, so an argument that itself holds "%2" stays as it is.
QString FillArguments(const QString& text, const std::vector<QString>& arguments)
{
    struct Marker {
        int begin;
        int end;
        int number;
    };
    std::vector<Marker> markers;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        if (text.at(i) != QLatin1Char('%'))
            continue;
        int j = i + 1;
        if (j < size && text.at(j) == QLatin1Char('L'))
            ++j;
        if (j >= size || text.at(j).digitValue() < 0)
            continue;
        int number = text.at(j++).digitValue();
        if (j < size && text.at(j).digitValue() >= 0)
            number = number * 10 + text.at(j++).digitValue();
        markers.push_back({i, j, number});
        i = j - 1;
    }

    std::vector<int> numbers;
    for (const Marker& marker : markers)
        numbers.push_back(marker.number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.size() > arguments.size())
        numbers.resize(arguments.size());

    QString result;
    int copied = 0;
    for (const Marker& marker : markers) {
        auto slot = std::lower_bound(numbers.begin(), numbers.end(), marker.number);
        if (slot == numbers.end() || *slot != marker.number)
            continue;
        result += QStringView(text).mid(copied, marker.begin - copied);
        result += arguments[static_cast<std::size_t>(slot - numbers.begin())];
        copied = marker.end;
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

LocaleText::LocaleText(const char* englishText) : text(QString::fromUtf8(englishText)) {}

LocaleText::LocaleText(QString localeName, const char* text)
    : localeName(std::move(localeName)), text(QString::fromUtf8(text))
{
}

LocaleText::LocaleText(QString localeName, QString text) : localeName(std::move(localeName)), text(std::move(text)) {}

LocalizeTextAttribute::LocalizeTextAttribute(QString text)
    : TextAttribute(std::string()), defaultText_(std::move(text)), defaultTextStd_(defaultText_.toStdString())
{
}

LocalizeTextAttribute::LocalizeTextAttribute(QString text, std::string utf8Text)
    : TextAttribute(std::string()), defaultText_(std::move(text)), defaultTextStd_(std::move(utf8Text))
{
}

LocalizeTextAttribute::LocalizeTextAttribute(std::vector<LocaleText> texts)
    : TextAttribute(std::string()), texts_(std::move(texts))
{
    if (!texts_.empty())
        defaultText_ = texts_.front().text;
}

const LocaleText* LocalizeTextAttribute::FindLocaleText(const QString& localeName) const
{
    for (const LocaleText& entry : texts_)
        if (entry.localeName == localeName)
            return &entry;
    // A language without its region ("ja", "zh") takes the first text of that
    // language; a locale with a region must match exactly.
    if (localeName.isEmpty() || localeName.contains(QLatin1Char('_')))
        return nullptr;
    const QString prefix = localeName + QLatin1Char('_');
    for (const LocaleText& entry : texts_)
        if (entry.localeName.startsWith(prefix))
            return &entry;
    return nullptr;
}

const QString& LocalizeTextAttribute::GetLocaleText(const QString& localeName) const
{
    const LocaleText* entry = FindLocaleText(localeName);
    return entry != nullptr ? entry->text : defaultText_;
}

const QString& LocalizeTextAttribute::GetSystemLocaleText() const
{
    return GetLocaleText(QLocale::system().name());
}

const QString& LocalizeTextAttribute::GetExactLocaleText(const QString& localeName) const
{
    for (const LocaleText& entry : texts_)
        if (entry.localeName == localeName)
            return entry.text;
    return defaultText_;
}

QString LocalizeTextAttribute::GetText(const TypeInfo& messageSet, const int& id)
{
    const LocalizeTextAttribute* message = FindMessage(messageSet, id);
    if (message == nullptr)
        return QString();
    const QString& language = CatalogueLanguage();
    return message->GetExactLocaleText(language.isEmpty() ? QLocale::system().name() : language);
}

std::string LocalizeTextAttribute::GetTextStd(const TypeInfo& messageSet, const int& id)
{
    return GetText(messageSet, id).toStdString();
}

std::string LocalizeTextAttribute::GetTextWithArguments(const TypeInfo& messageSet, const int& id,
                                                        std::vector<std::string> arguments)
{
    return FillMessageArguments(GetText(messageSet, id), std::move(arguments));
}

void SetLocalizeLanguage(std::string language) { CatalogueLanguage() = QString::fromUtf8(language.c_str()); }

namespace {
bool gTranslationsLoaded = true;
}

void SetTranslationsLoaded(bool loaded) { gTranslationsLoaded = loaded; }
bool TranslationsLoaded() { return gTranslationsLoaded; }

void RegisterLocalizeTexts(const TypeInfo& messageSet, LocalizeMessageTable& messages)
{
    LocalizeMessageTable taken = std::move(messages);
    messages.clear();
    Catalogue& catalogue = TheCatalogue();
    auto [set, added] = catalogue.sets.try_emplace(messageSet, std::move(taken));
    if (added)
        catalogue.order.push_back({&set->first, &set->second});
}

std::vector<RegisteredMessageSet> GetRegisteredMessageSets() { return TheCatalogue().order; }

std::string FillMessageArguments(const QString& text, std::vector<std::string> arguments)
{
    std::vector<QString> values;
    values.reserve(arguments.size());
    for (const std::string& argument : arguments)
        values.push_back(QString::fromUtf8(argument.c_str()));
    return FillArguments(text, values).toStdString();
}

LocalizeTextAttribute* GetLocalizeTextAttribute(const TypeInfo& classType)
{
    Attribute* attribute =
        GetClassTypeInfo(classType).GetAttribute(TypeInfoOf<LocalizeTextAttribute>(), false);
    return static_cast<LocalizeTextAttribute*>(attribute);
}

} // namespace Qivx::SprockQt::Attributes
