#pragma once
// The fields every form uses: typing into a number field replaces what it holds, however the field was
// reached; a one-line field takes pasted line breaks and tabs as spaces; date fields speak Mexican Spanish.
#include <QDate>
#include <QDateEdit>
#include <QObject>
#include <QString>

#include <optional>

class QApplication;
class QDoubleSpinBox;
class QLineEdit;
class QWidget;

class SeleccionarAlEnfocar : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

// A date field "yyyy-MM-dd" with a calendar. One that may hold no date shows its text for none at its
// least date, yet its calendar opens on today and a date typed into it is kept.
class CampoFecha : public QDateEdit {
    Q_OBJECT
public:
    explicit CampoFecha(QWidget* padre = nullptr);
    bool sin_fecha() const;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

namespace campos_qt {
// Creates the one filter on first use and installs it on the application; later calls reuse it. The same
// filter turns line breaks and tabs that reach a one-line field into spaces.
SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app);
// Mexican Spanish as Qt's default language (calendars' month and day names), then the filter above.
void preparar_campos(QApplication* app);
// Line breaks and tabs as spaces: what a one-line field may hold.
QString en_una_linea(const QString& texto);

struct Fecha {
    QDate dia = {};                   // invalid: today
    std::optional<QDate> vacia = {};  // the least date, standing for "no date"
    QString texto_vacia = {};         // shown for it
};
CampoFecha* campo_fecha(QWidget* padre, const Fecha& como = {});

struct Decimal {
    double maximo = 1'000'000.0;
    int decimales = 2;
    QString prefijo = {};
    bool separadores = true;  // thousands separators shown
};
// A decimal field from 0, starting at 0, that writes "1,234.50" whatever the system locale says
// (Qt's Spanish number forms are not the ones the clinic reads).
QDoubleSpinBox* campo_decimal(QWidget* padre, const Decimal& como = {});
}  // namespace campos_qt
