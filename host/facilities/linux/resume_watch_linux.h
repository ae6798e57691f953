#pragma once
#include <QObject>
#include <functional>

namespace vamu::host {

// Tells when the system wakes from sleep, as logind reports it on the system bus. Where there
// is no such bus or service it stays silent.
class ResumeWatch : public QObject {
    Q_OBJECT
public:
    explicit ResumeWatch(std::function<void()> resumed);

private slots:
    void prepareForSleep(bool sleeping);

private:
    std::function<void()> resumed_;
};

}  // namespace vamu::host
