#pragma once
#include <QByteArray>
#include <QString>

namespace fr {

// While one lives, what Qt's image readers and the libraries under them (libpng through Qt's
// logging, libtiff through its own handlers) would print from this thread is held here instead
// of reaching standard error, where a picture gets only its one warning line. What was held may
// go into that line's reason. One at a time on a thread.
class ReaderMessages {
public:
    explicit ReaderMessages(const QByteArray& qtFormat);
    ~ReaderMessages();
    ReaderMessages(const ReaderMessages&) = delete;
    ReaderMessages& operator=(const ReaderMessages&) = delete;

    // The reason with the message that explains it best, in parentheses, when one was held.
    QString explained(const QString& reason) const;

private:
    friend struct ReaderMessageSink;
    ReaderMessages* m_outer;
    QString m_error, m_warning;
};

} // namespace fr
