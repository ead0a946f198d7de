/*
 * Shows the modal sign-in dialog and checks the credentials typed into it. The constructor lays
 * out the optional logo, a list of the active employees and a password field, then connects the
 * two buttons. Entering sends the chosen user and the password to the database: a match is kept in
 * empleado and accepts the dialog, a mismatch shows a message and leaves it open. Cancelling
 * empties empleado, so the dialog result and that field agree.
 */
#include "qt_ui/login_qt.h"

#include "qt_ui/dialogos_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/iconos_qt.h"
#include "qt_ui/sistema_qt.h"
#include "store/database.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The style argument becomes the object name, which the style sheet can select on. The label
// starts without a parent and gets one from the layout it is added to.
QLabel* rotulo(const QString& texto, const QString& estilo) {
    auto* l = new QLabel(texto);
    l->setObjectName(estilo);
    return l;
}

}  // namespace

VentanaLogin::VentanaLogin(Database& db, QWidget* padre, bool oscuro, const std::optional<QString>& carpeta_logo)
    : QDialog(padre), db_(db) {
    setWindowTitle(QStringLiteral("Iniciar sesión"));
    iconos_qt::poner_icono_del_sistema(this);
    setModal(true);
    setMinimumWidth(460);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(rotulo(QStringLiteral("🔐  Iniciar sesión"), QStringLiteral("encabezado")));

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(30, 24, 30, 24);
    cuerpo->setSpacing(4);
    logo = sistema_qt::etiqueta_de_logo(db, sistema_qt::LADO_LOGO, carpeta_logo, oscuro);
    // A null logo also skips the gap, so the form starts at the top margin.
    if (logo) {
        cuerpo->addWidget(logo, 0, Qt::AlignHCenter);
        cuerpo->addSpacing(14);
    }
    cuerpo->addWidget(rotulo(QStringLiteral("Usuario"), QStringLiteral("etiqueta")));
    usuario = new QComboBox;
    // The visible text joins full name and user name, but the item's data is the user name alone;
    // _entrar reads the data, so the wording can change freely.
    for (const Fila& e : db.listar_empleados_activos())
        usuario->addItem(QStringLiteral("%1 (%2)").arg(e.texto("nombre_completo"), e.texto("usuario")),
                         e.texto("usuario"));
    cuerpo->addWidget(usuario);
    cuerpo->addSpacing(12);
    cuerpo->addWidget(rotulo(QStringLiteral("Contraseña"), QStringLiteral("etiqueta")));
    password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    cuerpo->addWidget(password);
    error = rotulo(QString(), QStringLiteral("aviso"));
    error->setWordWrap(true);
    error->setTextFormat(Qt::PlainText);
    cuerpo->addWidget(error);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    entrar = new QPushButton(QStringLiteral("Entrar"));
    entrar->setDefault(true);
    entrar->setStyleSheet(estilos_qt::estilo_boton(estilos_qt::PRIMARIO, QStringLiteral("white"),
                                                   estilos_qt::PRIMARIO_OSCURO));
    cancelar = new QPushButton(QStringLiteral("Cancelar"));
    // Buttons in a dialog are auto-default: with the focus on it, this one would otherwise take
    // over Enter from "Entrar".
    cancelar->setAutoDefault(false);
    cancelar->setStyleSheet(estilos_qt::estilo_boton(estilos_qt::FONDO_ALT, QStringLiteral("#333333"),
                                                     QStringLiteral("#dcdcdc")));
    for (QPushButton* b : {entrar, cancelar}) {
        b->setMinimumHeight(38);
        b->setCursor(Qt::PointingHandCursor);
        botones->addWidget(b);
    }
    cuerpo->addSpacing(18);
    cuerpo->addLayout(botones);
    raiz->addLayout(cuerpo);

    connect(entrar, &QPushButton::clicked, this, dialogos_qt::protegido(this, [this] { _entrar(); }));
    // Enter in the password field presses the default button "Entrar"; no second connection, or the
    // password would be checked twice.
    connect(cancelar, &QPushButton::clicked, this, [this] { reject(); });
    setStyleSheet(estilos_qt::hoja(oscuro));
    password->setFocus();
}

void VentanaLogin::_entrar() {
    const QString elegido = usuario->currentData().toString();
    if (usuario->currentIndex() < 0 || elegido.isEmpty()) {
        error->setText(QStringLiteral("Selecciona un usuario."));
        return;
    }
    auto fila = db_.autenticar(elegido, password->text());
    // The password is cleared and focused for another try, while the chosen user stays selected.
    if (!fila) {
        error->setText(QStringLiteral("Usuario o contraseña incorrectos."));
        password->clear();
        password->setFocus();
        return;
    }
    // Stored before accept, so the employee is already there when the dialog's exec returns.
    empleado = std::move(fila);
    accept();
}

// Escape and closing the window also arrive here through QDialog, so those exits leave no employee
// either.
void VentanaLogin::reject() {
    empleado.reset();
    QDialog::reject();
}
