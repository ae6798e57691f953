#pragma once
// The stand-in's control API: GET /connections with the traffic totals, behind a bearer secret.

#include <QObject>
#include <QTcpServer>
#include <cstdint>
#include <string>

namespace vamu::stand_in {

enum class TotalsMode { Counting, Zero, Text, Missing };
TotalsMode totalsModeFrom(const std::string& name);

class ControlApi : public QObject {
public:
    ControlApi(std::string secret, TotalsMode mode);
    bool listen(int port);

private:
    void serve(QTcpSocket* socket);
    QByteArray answer(const QByteArray& head);

    std::string secret_;
    TotalsMode mode_;
    QTcpServer server_;
    std::int64_t answered_ = 0;
};

}  // namespace vamu::stand_in
