/*
 * Tells the local time cut to whole seconds, or a fixed moment while one is set. The day and the
 * text forms of now derive from ahora, so fijar and soltar govern them too, and a mutex guards the
 * moment they share.
 */
#include "store/reloj.h"

#include <mutex>
#include <optional>

namespace reloj {
namespace {
std::mutex candado;
std::optional<QDateTime> fijado;
}  // namespace

QDateTime ahora() {
    {
        std::lock_guard<std::mutex> g(candado);
        // A fixed moment comes back as given, with any milliseconds it has.
        if (fijado) return *fijado;
    }
    QDateTime t = QDateTime::currentDateTime();
    // Stored times have whole seconds; dropping the milliseconds keeps comparisons exact.
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

QDate hoy() { return ahora().date(); }

QString texto_de(const QDateTime& momento) { return momento.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString texto_de(const QDate& dia) { return dia.toString(QStringLiteral("yyyy-MM-dd")); }
QString ahora_texto() { return texto_de(ahora()); }
QString hoy_texto() { return texto_de(hoy()); }

void fijar(const QDateTime& momento) {
    std::lock_guard<std::mutex> g(candado);
    fijado = momento;
}

void soltar() {
    std::lock_guard<std::mutex> g(candado);
    fijado.reset();
}

}  // namespace reloj
