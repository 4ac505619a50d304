#pragma once

// Closes every message box that a window opens while the closer is alive, and
// keeps what each said: the boxes run their own loop, so the test answers them
// from inside that loop.

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <functional>

class MessageBoxCloser {
public:
    struct Box {
        QString text;
        QString informative;
        QMessageBox::Icon icon;
        Qt::TextFormat format;
        // Of the informative text's label: the box's own format does not reach it.
        Qt::TextFormat informativeFormat;
        // How a person may act on the informative text: select it, follow its links, ….
        Qt::TextInteractionFlags informativeInteraction;
    };

    MessageBoxCloser() {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("ts_seen").toBool())
                return;
            box->setProperty("ts_seen", true);
            const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            m_boxes.append({box->text(), box->informativeText(), box->icon(), box->textFormat(),
                            informative ? informative->textFormat() : Qt::PlainText,
                            informative ? informative->textInteractionFlags() : Qt::NoTextInteraction});
            if (m_act)
                m_act(*box);
            box->accept();
        });
        m_poll.start();
    }

    QList<Box> boxes() const { return m_boxes; }
    QStringList texts() const {
        QStringList result;
        for (const Box& box : m_boxes)
            result << box.text;
        return result;
    }
    void clear() { m_boxes.clear(); }
    // Done with each box while it is open, before it is closed.
    void setOnEachBox(std::function<void(QMessageBox&)> act) { m_act = std::move(act); }

private:
    QTimer m_poll;
    QList<Box> m_boxes;
    std::function<void(QMessageBox&)> m_act;
};
