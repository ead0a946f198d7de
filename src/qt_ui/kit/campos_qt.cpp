#include "qt_ui/kit/campos_qt.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include "store/reloj.h"

namespace {

QAbstractSpinBox* campo_de(QObject* objeto) {
    if (!objeto) return nullptr;
    auto* campo = qobject_cast<QAbstractSpinBox*>(objeto);
    // Mouse events reach the line editor inside the box, not the box.
    if (!campo) campo = qobject_cast<QAbstractSpinBox*>(objeto->parent());
    if (!campo || campo->isReadOnly()) return nullptr;
    return campo;
}

void seleccionar_luego(QAbstractSpinBox* campo, bool solo_sin_seleccion) {
    QPointer<QAbstractSpinBox> vivo(campo);
    QTimer::singleShot(0, campo, [vivo, solo_sin_seleccion] {
        if (!vivo || !vivo->hasFocus()) return;
        if (solo_sin_seleccion) {
            const QLineEdit* editor = vivo->findChild<QLineEdit*>();
            if (editor && editor->hasSelectedText()) return;
        }
        vivo->selectAll();
    });
}

// With nothing below 0 to hold, a minus sign is refused at the key, instead of leaving a half-read
// figure such as "$ -00" on screen.
class CampoDecimal : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QValidator::State validate(QString& texto, int& posicion) const override {
        if (minimum() >= 0 && texto.contains(QLatin1Char('-'))) return QValidator::Invalid;
        return QDoubleSpinBox::validate(texto, posicion);
    }
};

const char* const EN_UNA_LINEA = "vet_en_una_linea";

// From its first focus or drop on, whatever the user puts into a one-line field is kept on one line.
void vigilar_una_linea(QObject* objeto) {
    auto* linea = qobject_cast<QLineEdit*>(objeto);
    if (!linea || linea->property(EN_UNA_LINEA).toBool()) return;
    linea->setProperty(EN_UNA_LINEA, true);
    QObject::connect(linea, &QLineEdit::textEdited, linea, [linea](const QString& texto) {
        const QString limpio = campos_qt::en_una_linea(texto);
        if (limpio == texto) return;
        const int cursor = linea->cursorPosition();
        linea->setText(limpio);  // same length: the cursor stays where it was
        linea->setCursorPosition(cursor);
    });
}

}  // namespace

bool SeleccionarAlEnfocar::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tipo == QEvent::FocusIn || tipo == QEvent::DragEnter) vigilar_una_linea(objeto);
    if (tipo == QEvent::FocusIn || tipo == QEvent::MouseButtonRelease) {
        if (QAbstractSpinBox* campo = campo_de(objeto)) seleccionar_luego(campo, tipo == QEvent::MouseButtonRelease);
    }
    return false;
}

namespace campos_qt {

QString en_una_linea(const QString& texto) {
    QString r = texto;
    for (QChar& c : r)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(0x2028) ||
            c == QChar(0x2029) || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85))
            c = QLatin1Char(' ');
    return r;
}

void preparar_campos(QApplication* app) {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
    que_las_cantidades_se_reemplacen(app);
}

CampoFecha* campo_fecha(QWidget* padre, const Fecha& como) {
    auto* f = new CampoFecha(padre);
    if (como.vacia) {
        f->setMinimumDate(*como.vacia);
        f->setSpecialValueText(como.texto_vacia);
    }
    f->setDate(como.dia.isValid() ? como.dia : reloj::hoy());
    return f;
}

SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app) {
    static QPointer<SeleccionarAlEnfocar> filtro;
    if (!app) return filtro;
    if (!filtro) filtro = new SeleccionarAlEnfocar(app);
    app->removeEventFilter(filtro);
    app->installEventFilter(filtro);
    return filtro;
}

}  // namespace campos_qt

QDoubleSpinBox* campos_qt::campo_decimal(QWidget* padre, const Decimal& como) {
    auto* campo = new CampoDecimal(padre);
    campo->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    campo->setRange(0.0, como.maximo);
    campo->setDecimals(como.decimales);
    campo->setGroupSeparatorShown(como.separadores);
    campo->setPrefix(como.prefijo);
    campo->setValue(0.0);
    return campo;
}

CampoFecha::CampoFecha(QWidget* padre) : QDateEdit(padre) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    calendarWidget()->installEventFilter(this);
}

bool CampoFecha::sin_fecha() const { return !specialValueText().isEmpty() && date() == minimumDate(); }

void CampoFecha::keyPressEvent(QKeyEvent* evento) {
    // Typing a date over the "no date" text: start from today's date with the year selected, so that what
    // is typed lands in the sections instead of being refused against the text.
    if (sin_fecha() && !evento->text().isEmpty() && evento->text().at(0).isDigit()) {
        setDate(reloj::hoy());
        setSelectedSection(QDateTimeEdit::YearSection);
    }
    QDateEdit::keyPressEvent(evento);
}

bool CampoFecha::eventFilter(QObject* objeto, QEvent* evento) {
    // The calendar of an empty field opens on today's month, not on the least date's.
    if (objeto == calendarWidget() && evento->type() == QEvent::Show && sin_fecha())
        calendarWidget()->setCurrentPage(reloj::hoy().year(), reloj::hoy().month());
    return QDateEdit::eventFilter(objeto, evento);
}
