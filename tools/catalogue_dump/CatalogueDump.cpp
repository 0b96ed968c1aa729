// Writes the message catalogue as the program builds it at start-up, for
// reviewers and tests: every set in the order of its registration, each
// entry with its id and its texts in English, Japanese and Chinese (a
// language the entry has no text in is left out), as JSON in UTF-8.
//
//   catalogue_dump [output.json]     (standard output without a path)

#include <fstream>
#include <iostream>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>

#include "framework/utilities/HelpOption.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "registry/KfLocalizeMessageSets.h"
#include "registry/KfMessageCatalogue.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfLocalize;
using Qivx::SprockQt::Attributes::LocalizeTextAttribute;

// A JSON string as Qt's writer escapes it: UTF-8 as it is.
std::string Quoted(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2).toStdString();
}

std::string Entry(int id, const LocalizeTextAttribute& entry)
{
    std::string json = "{\"id\": " + std::to_string(id);
    for (const auto& text : entry.GetTexts()) {
        const std::string key = text.localeName.isEmpty() ? std::string("en") : text.localeName.toStdString();
        json += ", " + Quoted(QString::fromStdString(key)) + ": " + Quoted(text.text);
    }
    return json + "}";
}

constexpr const char* kUsage =
    "usage: catalogue_dump [output.json]\n"
    "Writes the message catalogue as JSON to the file, or to the standard output without one.\n";

} // namespace

int main(int argc, char** argv)
{
    // A name that begins with "-" is an option mistyped, not a file to write.
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(argc, argv, kUsage); answer >= 0)
        return answer;
    if (argc > 2) {
        std::cerr << kUsage;
        return 1;
    }
    MakeLocalizedTexts();

    std::string json = "[\n";
    bool firstSet = true;
    for (const auto& set : Qivx::SprockQt::Attributes::GetRegisteredMessageSets()) {
        const char* name = GetMessageSetName(*set.messageSet);
        json += firstSet ? "" : ",\n";
        firstSet = false;
        json += "  {\"set\": " + Quoted(QString::fromUtf8(name ? name : set.messageSet->GetType().name())) +
                ", \"entries\": [";
        bool firstEntry = true;
        for (const auto& [id, entry] : *set.messages) {
            json += (firstEntry ? "\n    " : ",\n    ") + Entry(id, entry);
            firstEntry = false;
        }
        json += "\n  ]}";
    }
    json += "\n]\n";

    if (argc == 1) {
        std::cout << json;
        std::cout.flush();
        return std::cout ? 0 : 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out) {
        std::cerr << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
