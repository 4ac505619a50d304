#include "KeyPressGuard.h"

#include "XKeyboardWatch.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlatformSurfaceEvent>
#include <QWindow>

void KeyPressGuard::install() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || application->findChild<KeyPressGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new KeyPressGuard(application);
}

KeyPressGuard::KeyPressGuard(QObject* parent) : QObject(parent), m_x(XKeyboardWatch::start()) {
    QCoreApplication::instance()->installEventFilter(this);
    if (m_x) {
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle())
                m_x->watchFocusOf(window->winId());
    }
}

KeyPressGuard::~KeyPressGuard() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

quint64 KeyPressGuard::keyOf(const QKeyEvent& key) {
    // The keyboard's own key where the window system names it, so that a key
    // is the same whatever the modifiers make of it; the toolkit's key otherwise.
    if (key.nativeScanCode() != 0)
        return key.nativeScanCode();
    return (quint64(1) << 32) | quint32(key.key());
}

bool KeyPressGuard::heldBefore(const QKeyEvent& key) const {
    if (m_x && key.nativeScanCode() != 0) {
        const std::optional<bool> down = m_x->wasDown(key.nativeScanCode(), key.timestamp());
        if (down)
            return *down;
    }
    return m_held.contains(keyOf(key));
}

bool KeyPressGuard::actsOn(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Select:
        return true;
    case Qt::Key_Space: {
        // A held Space types its blanks in a text field, as everywhere.
        const QObject* focus = QGuiApplication::focusObject();
        return !(focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") ||
                           focus->inherits("QPlainTextEdit") || focus->inherits("QAbstractSpinBox")));
    }
    default:
        return false;
    }
}

bool KeyPressGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::PlatformSurface:
        if (m_x && watched->isWindowType() &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
            m_x->watchFocusOf(static_cast<QWindow*>(watched)->winId());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // Judged once, where the window system hands it over, before any
        // control or shortcut of the window sees it. A press is first offered
        // to the shortcuts, then delivered unless one took it: one judgement for both.
        if (watched->isWindowType()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const quint64 id = keyOf(*key);
            const bool offered = event->type() == QEvent::KeyPress && m_offered && m_offered->key == id &&
                                 m_offered->time == key->timestamp();
            const bool held = offered ? m_offered->held : key->isAutoRepeat() || heldBefore(*key);
            m_held.insert(id);
            m_offered.reset();
            if (event->type() == QEvent::ShortcutOverride) {
                m_offered = Offered{id, key->timestamp(), held};
                // A held key is taken as typed: no shortcut acts on it.
                if (held) {
                    key->accept();
                    return true;
                }
            } else if (held && actsOn(*key)) {
                return true;
            }
        }
        break;
    case QEvent::KeyRelease:
        if (watched->isWindowType()) {
            m_held.remove(keyOf(*static_cast<QKeyEvent*>(event)));
            m_offered.reset();
        }
        break;
    default:
        break;
    }
    return false;
}
