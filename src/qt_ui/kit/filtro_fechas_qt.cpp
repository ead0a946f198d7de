/*
 * Builds the date filter's widgets and turns each change of them into one call of `releer_`. A
 * moved date goes through encender() and the button through ver_todo(); both either flip the check
 * box, whose toggled signal does the reading, or call `releer_` themselves when the box already
 * stands right. The check box holds the on/off state, and rango() and periodo_texto() read the
 * widgets afresh at each call.
 */
#include "qt_ui/kit/filtro_fechas_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QDateEdit* editor_de_fecha(QWidget* padre, const QDate& dia) {
    auto* e = new QDateEdit(dia, padre);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return e;
}

}  // namespace

FiltroDeFechas::FiltroDeFechas(QWidget* padre, const QDate& desde_, const QDate& hasta_, bool encendido,
                               std::function<void()> releer)
    : QObject(padre), padre_(padre), releer_(std::move(releer)) {
    filtrar = new QCheckBox(QStringLiteral("Filtrar por fecha"), padre);
    filtrar->setChecked(encendido);  // before it is connected: building reads nothing twice
    desde = editor_de_fecha(padre, desde_);
    hasta = editor_de_fecha(padre, hasta_);
    boton_ver_todo = marco_qt::boton(QStringLiteral("Ver todo"), estilos_qt::FONDO_ALT, [this] { ver_todo(); },
                                     {.color_texto = QStringLiteral("#333333"), .hover = QStringLiteral("#dcdcdc")});
    boton_ver_todo->setParent(padre);
    connect(filtrar, &QCheckBox::toggled, padre, dialogos_qt::protegido(padre, [this] { releer_(); }));
    // Both editors already hold their first days when connected, so those days cannot switch on a
    // filter built off.
    connect(desde, &QDateEdit::dateChanged, padre, dialogos_qt::protegido(padre, [this] { encender(); }));
    connect(hasta, &QDateEdit::dateChanged, padre, dialogos_qt::protegido(padre, [this] { encender(); }));
}

void FiltroDeFechas::poner_en(QHBoxLayout* fila) {
    fila->addWidget(filtrar);
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("Desde:"), QString(), padre_));
    fila->addWidget(desde);
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("Hasta:"), QString(), padre_));
    fila->addWidget(hasta);
    fila->addWidget(boton_ver_todo);
}

bool FiltroDeFechas::encendido() const { return filtrar->isChecked(); }

std::pair<std::optional<QString>, std::optional<QString>> FiltroDeFechas::rango() const {
    if (!encendido()) return {std::nullopt, std::nullopt};
    // With 1 and 31 March 2024 chosen this gives "2024-03-01" and "2024-03-31".
    return {desde->date().toString(QStringLiteral("yyyy-MM-dd")), hasta->date().toString(QStringLiteral("yyyy-MM-dd"))};
}

QString FiltroDeFechas::periodo_texto() const {
    const auto [d, h] = rango();
    // rango() fills both days or neither, so testing the first is enough before reading the
    // second.
    if (!d) return QStringLiteral("Todo el historial");
    return QStringLiteral("Del %1 al %2").arg(*d, *h);
}

void FiltroDeFechas::encender() {
    // setChecked() emits nothing when the state stays the same, so a filter already on needs the
    // direct call; doing both would read twice.
    if (!filtrar->isChecked())
        filtrar->setChecked(true);  // its toggle re-reads
    else
        releer_();
}

void FiltroDeFechas::ver_todo() {
    if (filtrar->isChecked())
        filtrar->setChecked(false);  // its toggle re-reads
    else
        releer_();
}
