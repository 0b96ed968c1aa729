// The least a console program of the toolkit does: load it, make the
// application object, exit.
#include <QCoreApplication>

#include "framework/utilities/HelpOption.h"

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: startup_floor (starts and ends a bare toolkit application)\n");
        answer >= 0)
        return answer;
    QCoreApplication application(argc, argv);
    return 0;
}
