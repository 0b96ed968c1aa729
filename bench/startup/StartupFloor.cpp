// The least a console program of the toolkit does: load it, make the
// application object, exit.
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return 0;
}
