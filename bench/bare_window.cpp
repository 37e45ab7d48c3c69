// The baseline of the start-up benchmark: a bare Qt main window with a tree,
// built with the same compiler and flags as the program.
#include <QApplication>
#include <QMainWindow>
#include <QTreeWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Bare Window"));
    auto *tree = new QTreeWidget(&w);
    tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    auto *top = new QTreeWidgetItem(tree, {QStringLiteral("Virtual Machines")});
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(top, {QStringLiteral("vm%1").arg(i)});
    tree->expandAll();
    w.setCentralWidget(tree);
    w.resize(1014, 768);
    w.showMaximized();
    return app.exec();
}
