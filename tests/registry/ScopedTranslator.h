#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include <functional>
#include <utility>

namespace QivTest {

// A translator installed for the length of a scope, in the application
// object that the test main owns. Registrations translate their texts when
// they run, so a test registers inside the scope and checks afterwards.
class ScopedTranslator {
public:
    // Answers a lookup with the text to show; a null text leaves the source
    // text as it is. Neither argument is ever null.
    using Translate = std::function<QString(const char* context, const char* sourceText)>;

    explicit ScopedTranslator(Translate translate) : translator_(std::move(translate))
    {
        if (!QCoreApplication::installTranslator(&translator_))
            ADD_FAILURE() << "no application object to install a translator in";
    }
    ~ScopedTranslator() { QCoreApplication::removeTranslator(&translator_); }
    ScopedTranslator(const ScopedTranslator&) = delete;
    ScopedTranslator& operator=(const ScopedTranslator&) = delete;

private:
    class Translator : public QTranslator {
    public:
        explicit Translator(Translate translate) : translate_(std::move(translate)) {}
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                          int /*n*/) const override
        {
            return translate_(context ? context : "", sourceText ? sourceText : "");
        }

    private:
        Translate translate_;
    };

    Translator translator_;
};

} // namespace QivTest
