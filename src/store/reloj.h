#pragma once
// The program's one clock. Every rule that reads "now" or "today" asks here, so tests can fix it.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace reloj {

QDateTime ahora();
QDate hoy();
// "%Y-%m-%d %H:%M:%S" and "%Y-%m-%d", the stored text forms.
QString ahora_texto();
QString hoy_texto();
QString texto_de(const QDateTime& momento);
QString texto_de(const QDate& dia);

// Tests only: freeze the clock at a moment, or let it run from a moment on.
void fijar(const QDateTime& momento);
void soltar();

}  // namespace reloj
