#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zuriziziz"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("VarnelIRC Zuriziziz"));
    auto* label = new QLabel(QStringLiteral("Zuriziziz"), &w);
    label->setAlignment(Qt::AlignCenter);
    w.setCentralWidget(label);
    w.resize(320, 480);
    w.show();
    return app.exec();
}
