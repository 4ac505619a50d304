// The rule for held keys where the window system is not X (the toolkit's own
// events are all it has), over generated sequences of presses, releases and
// moves of the focus: a press of Return, Enter, Space, Escape or Select reaches
// a control only when its key was up, whatever the repeat flag says; a held
// Space still types in a text field; other keys always go through; no held key
// triggers a shortcut. The same rule on a real X server, with the server's own
// repeats, is proven in tst_held_keys.cpp.

#include "KeyPressGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include "TestRegistry.h"

namespace {

// The key presses each widget receives.
class PressLog : public QObject {
public:
    QList<int> presses;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            presses << static_cast<QKeyEvent*>(event)->key();
        return QObject::eventFilter(watched, event);
    }
};

const QList<int> kActing{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Select};

} // namespace

class KeyPressGuardTest : public QObject {
    Q_OBJECT

private slots:
    void generatedSequences() {
        KeyPressGuard::install();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton("act");
        auto* field = new QLineEdit();
        auto* list = new QListWidget();
        list->addItems({"one", "two"});
        for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(field), static_cast<QWidget*>(list)})
            layout->addWidget(w);
        int shortcuts = 0;
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), &window);
        connect(shortcut, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWindow* handle = window.windowHandle();
        const QList<QWidget*> targets{button, field, list};
        const QList<int> keys{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape,
                              Qt::Key_Select, Qt::Key_A,     Qt::Key_Down,  Qt::Key_F5};
        // Whatever an earlier test left down comes up first.
        for (int key : keys)
            QTest::simulateEvent(handle, false, key, Qt::NoModifier, QString(), false);

        // TS_KEYS_SEED=<seed> runs a printed sequence again.
        bool given = false;
        quint32 seed = qEnvironmentVariable("TS_KEYS_SEED").toUInt(&given);
        if (!given)
            seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QSet<int> down;
        for (int step = 0; step < 3000; ++step) {
            QWidget* focus = targets.at(random.bounded(targets.size()));
            focus->setFocus();
            const int key = keys.at(random.bounded(keys.size()));
            const bool wasDown = down.contains(key);
            if (wasDown && random.bounded(3) == 0) {
                QTest::simulateEvent(handle, false, key, Qt::NoModifier, QString(), false);
                down.remove(key);
                continue;
            }
            // The flag as the toolkit may give it: on some repeats, never on the
            // first press but once in a while.
            const bool flagged = wasDown ? random.bounded(2) == 0 : random.bounded(20) == 0;
            PressLog log;
            focus->installEventFilter(&log);
            const int shortcutsBefore = shortcuts;
            const QString text = key == Qt::Key_A       ? QStringLiteral("a")
                                 : key == Qt::Key_Space ? QStringLiteral(" ")
                                                        : QString();
            QTest::simulateEvent(handle, true, key, Qt::NoModifier, text, flagged);
            focus->removeEventFilter(&log);
            down.insert(key);

            const bool held = wasDown || flagged;
            const bool typedSpace = key == Qt::Key_Space && focus == field;
            const bool reaches = !held || !kActing.contains(key) || typedSpace;
            const QString where = QStringLiteral("step %1, key %2 %3 on %4 (seed %5)")
                                      .arg(step)
                                      .arg(QKeySequence(key).toString(), held ? "held" : "fresh")
                                      .arg(focus->metaObject()->className())
                                      .arg(seed);
            if (key == Qt::Key_F5) {
                QVERIFY2(shortcuts == shortcutsBefore + (held ? 0 : 1), qPrintable(where));
                continue;
            }
            QVERIFY2(log.presses.contains(key) == reaches, qPrintable(where));
        }
        for (int key : keys)
            QTest::simulateEvent(handle, false, key, Qt::NoModifier, QString(), false);
    }
};

TS_TEST(KeyPressGuardTest)
#include "tst_key_press_guard.moc"
