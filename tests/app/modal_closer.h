#pragma once

// Answers the modal boxes a dialog opens while a test drives it offscreen:
// every message box is recorded by its text and closed, so the test sees
// which messages appeared and the dialog goes on as after a click on OK.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class ModalCloser {
public:
    ModalCloser() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(20);
    }

    // The texts of the boxes closed so far; forgets them.
    QStringList Take() {
        QStringList texts = m_texts;
        m_texts.clear();
        return texts;
    }

private:
    QTimer m_timer;
    QStringList m_texts;
};
