/*
 * Builds and runs the main window for one signed-in employee: sidebar, top bar, page stack, timers
 * and the closing protocol. Pages are made by factories found in the registry by id, wrapped in
 * scroll frames and reached through mostrar, which also dresses and refreshes them. Theme changes
 * reach hidden pages only when they are next shown, through hoja_por_poner_ and sin_hoja_nueva_.
 * Closing runs a protocol that can refuse, while switching users builds the next window first and
 * then retires this one without that protocol.
 */
#include "qt_ui/principal/ventana_qt.h"

#include "qt_ui/principal/barra_menu_qt.h"

#include "qt_ui/principal/actualizacion_qt.h"
#include "qt_ui/principal/avisos_qt.h"
#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/principal/login_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "store/respaldos.h"
#include "store/utilidades.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QMenuBar>
#include <QJsonObject>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QThreadPool>
#include <QVBoxLayout>

#include <limits>
#include <stdexcept>
#include <system_error>

namespace ventana_qt {

// Kept outside GRUPOS and without a rule, so no permission can hide it: the window shows this
// screen first and goes back to it whenever a sale or a shift needs attention.
const ItemNavegacion VENTAS{QStringLiteral("ventas"), QStringLiteral("🛒 Caja"), QString(), QString()};

namespace {
// The file name stays empty, and an empty rule means that every user sees the item.
ItemNavegacion item(const char* id, const char* etiqueta, const char* regla = "") {
    return {QString::fromUtf8(id), QString::fromUtf8(etiqueta), QString(), QString::fromUtf8(regla)};
}
}  // namespace

// The Catálogo colour is the factory blue, fixed here before any system colour is applied.
const QList<GrupoNavegacion> GRUPOS{
    {QStringLiteral("catalogo"),
     QStringLiteral("Catálogo"),
     QStringLiteral("📦"),
     QStringLiteral("#1565c0"),
     {item("productos", "📦 Productos"), item("proveedores", "🚚 Proveedores", "admin"),
      item("compras", "📥 Compras", "admin")}},
    {QStringLiteral("personas"),
     QStringLiteral("Personas"),
     QStringLiteral("👥"),
     QStringLiteral("#00897b"),
     {item("mascotas", "🐾 Mascotas"), item("clientes", "👥 Clientes"), item("consulta_doctor", "🩺 Consulta / Dr."),
      item("empleados", "👤 Empleados", "admin")}},
    {QStringLiteral("cobros"),
     QStringLiteral("Cobros y servicios"),
     QStringLiteral("💳"),
     QStringLiteral("#6a4c93"),
     {item("hospital", "🏥 Hospital"), item("agenda", "📅 Agenda"), item("servicios", "💉 Servicios"),
      item("movimientos", "🔄 Entradas y Salidas"), item("promociones", "🏷 Promociones")}},
    {QStringLiteral("administracion"),
     QStringLiteral("Administración"),
     QStringLiteral("📊"),
     QStringLiteral("#8d6e63"),
     {item("reportes", "📊 Reportes / Balance", "ver_reportes"),
      item("controlados", "💊 Controlados", "ver_controlados"), item("auditoria", "🔍 Auditoría", "admin"),
      item("tickets", "🧾 Tickets"), item("tazumi_movil", "📱 Tazumi", "admin")}},
};

QString _icono_de(const QString& etiqueta) {
    // Cuts at the first space instead of taking the first character, because an emoji such as the
    // one in "📦 Productos" takes two UTF-16 units and would be split.
    const QString icono = etiqueta.section(QLatin1Char(' '), 0, 0).trimmed();
    if (!icono.isEmpty()) return icono;
    return etiqueta.left(1);
}

// An administrator passes every rule. For others "admin" refuses at once, and any other rule is
// the name of a permission, where a missing key counts as refused: "ver_reportes" needs that key
// set to true.
bool item_visible(const ItemNavegacion& item, bool es_admin, const PermisosCajero& permisos) {
    if (item.regla.isEmpty() || es_admin) return true;
    if (item.regla == QStringLiteral("admin")) return false;
    return permisos.value(item.regla, false);
}

// Works on copies, so GRUPOS stays whole for the next user. A cashier without permissions keeps
// only "Tickets" under Administración, and a group left with no items is dropped along with its
// title.
QList<GrupoNavegacion> grupos_visibles(const QList<GrupoNavegacion>& grupos, bool es_admin,
                                       const PermisosCajero& permisos) {
    QList<GrupoNavegacion> visibles;
    for (const GrupoNavegacion& grupo : grupos) {
        GrupoNavegacion g = grupo;
        g.items.clear();
        for (const ItemNavegacion& it : grupo.items)
            if (item_visible(it, es_admin, permisos)) g.items.append(it);
        if (!g.items.isEmpty()) visibles.append(g);
    }
    return visibles;
}

// One set for the whole process, handed out by reference, so replacing a function changes what
// every window opens from then on. The default windows are modal: the call returns when the user
// closes them, which is why callers can read the store again straight after. A null crear_servidor
// means a window without a phone server.
Ganchos& ganchos() {
    static Ganchos g{
        .iniciar_sesion = [](Database& db) -> std::optional<Fila> {
            VentanaLogin login(db);
            login.exec();
            return login.empleado();
        },
        .elegir_con_turno_abierto = [](QWidget* padre) -> std::optional<QString> {
            DialogoTurnoAbierto dialogo(padre);
            dialogo.exec();
            return dialogo.eleccion();
        },
        .abrir_alertas =
            [](QWidget* padre, Database& db, const QList<QDateTime>& horas) {
                DialogoAlertas dialogo(padre, db, horas);
                dialogo.exec();
            },
        .abrir_pendientes =
            [](QWidget* padre, Database& db) {
                DialogoPendientes dialogo(padre, db);
                dialogo.exec();
            },
        .abrir_notas =
            [](QWidget* padre, Database& db) {
                DialogoNotas dialogo(padre, db);
                dialogo.exec();
            },
        .crear_servidor = nullptr,
    };
    return g;
}

}  // namespace ventana_qt

using namespace ventana_qt;

namespace {

// A QPointer turns null when the window is destroyed, so viva() never gives out a dangling
// pointer. It does not own the window.
QPointer<VentanaPrincipal> ventana_viva;

const QString ESTILO_ACTIVO = QStringLiteral("QPushButton { border-left: 5px solid white; padding-left: 11px; }");

// Every refresh the window runs on a screen's behalf except after a sale: a screen that fails to
// re-read keeps what it showed, and the window goes on.
void refrescar_sin_que_pare(const PaginaConstruida& pagina) {
    // A page may come without a refresh function, as the placeholder does; calling an empty
    // std::function would throw.
    if (!pagina.refrescar) return;
    try {
        pagina.refrescar();
    } catch (...) {
    }
}

// A frame's own rules, kept from before it first took the theme sheet.
const char* const REGLAS_PROPIAS = "reglas_propias";

// `w` takes the theme sheet with its own rules after it, so they still win over the theme's as they did
// under the window's sheet. A sheet already the same restyles nothing.
void vestir(QWidget* w, const QString& hoja) {
    // The widget's own rules are saved only on the first visit. Later its sheet already contains a
    // theme, and reading it again would pile the old theme under the new one.
    QVariant propias = w->property(REGLAS_PROPIAS);
    if (!propias.isValid()) {
        propias = w->styleSheet();
        w->setProperty(REGLAS_PROPIAS, propias);
    }
    const QString nueva = hoja + propias.toString();
    if (w->styleSheet() != nueva) w->setStyleSheet(nueva);
}

QString estilo_de_barra() {
    return estilos_qt::estilo_boton(QStringLiteral("white"), QStringLiteral("#333333"), std::nullopt,
                                    estilos_qt::BORDE_BOTON);
}

}  // namespace

// Fills the place of a screen whose id has no factory in the registry, so its sidebar button still
// leads somewhere. It reads nothing from the store and offers no refresh.
PantallaPendiente::PantallaPendiente(const QString& etiqueta, const QString& archivo, QWidget* padre)
    : QWidget(padre) {
    auto* capa = new QVBoxLayout(this);
    capa->addStretch(1);
    titulo = new QLabel(etiqueta, this);
    titulo->setTextFormat(Qt::PlainText);
    titulo->setAlignment(Qt::AlignCenter);
    estilos_qt::estilo_propio(titulo,
        QStringLiteral("font-size: 20pt; font-weight: bold; color: %1; background: transparent;").arg(estilos_qt::TEXTO_TENUE));
    capa->addWidget(titulo);
    const QString linea = archivo.isEmpty()
                              ? QStringLiteral("Esta pantalla todavía no está disponible en esta versión.")
                              : QStringLiteral("Esta pantalla todavía no está disponible en esta versión (%1).").arg(archivo);
    aviso = new QLabel(linea, this);
    aviso->setObjectName(QStringLiteral("ayuda"));
    aviso->setTextFormat(Qt::PlainText);
    aviso->setAlignment(Qt::AlignCenter);
    capa->addWidget(aviso);
    capa->addStretch(1);
}

VentanaPrincipal::VentanaPrincipal(Database& db, const Fila& empleado, std::optional<bool> oscuro_,
                                   QWidget* padre)
    : QWidget(padre), db_(db), empleado_(empleado) {
    // 1. Store, employee, theme; the phone server exists but stays off.
    oscuro = oscuro_.value_or(estilos_qt::tema_oscuro_guardado(db_));
    // The steps below depend on their order. The sheet must exist before the sidebar is painted,
    // the server before the pages whose context receives its pointer, and the page stack before
    // armar_rail adds to it. The menu and the top bar have to be there before vestir_el_marco
    // dresses them.
    hoja_por_poner_ = estilos_qt::hoja(oscuro);
    // The server is only created here. encender_tazumi_movil starts it later, because during a
    // user switch the old window may still hold the port.
    if (ganchos().crear_servidor) servidor_ = ganchos().crear_servidor(db_);
    ultimo_cambio_visto = 0;

    // 2. Title, icon, size.
    const QString titulo_negocio = [&] {
        try {
            return db_.get_config(QStringLiteral("nombre_farmacia"), TITULO_POR_DEFECTO);
        } catch (const ErrorBaseDatos&) {
            return TITULO_POR_DEFECTO;  // a title is never worth stopping the window
        }
    }();
    setWindowTitle(QStringLiteral("Kelmora - %1").arg(titulo_negocio));
    iconos_qt::poner_icono_del_sistema(this);
    resize(pantalla_qt::tamano_que_cabe(this, 1600, 900));
    setMinimumSize(900, 520);

    // 3. Root layout: menu bar, top bar, content.
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    // The menu ticks its theme entry from `oscuro`, which is already settled. The user name is
    // captured by value, so the getter does not reach back into the window.
    raiz->setMenuBar(barra_menu_qt::armar_menu(this, db_, es_admin(), [u = usuario()] { return u; }));
    raiz->addWidget(armar_barra());

    // 4. Content: sidebar in a vertical-only scroll frame, then the page stack.
    auto* contenido = new QHBoxLayout;
    contenido->setContentsMargins(0, 0, 0, 0);
    contenido->setSpacing(0);
    raiz->addLayout(contenido, 1);
    rail = new QWidget;
    rail->setObjectName(QStringLiteral("rail"));
    auto* capa_rail = new QVBoxLayout(rail);
    capa_rail->setContentsMargins(8, 12, 8, 12);
    capa_rail->setSpacing(4);
    paginas = new QStackedWidget;
    // The sidebar scrolls only up and down; its width is governed by aplicar_plegado.
    marco_rail = pantalla_qt::area_con_barras(rail, false);
    contenido->addWidget(marco_rail);
    contenido->addWidget(paginas, 1);

    // 5. Sidebar and screens.
    armar_rail(capa_rail);

    // 6. Fold state.
    plegado = estilos_qt::menu_plegado_guardado(db_);
    aplicar_plegado();
    pintar_rail();

    // 7. Style sheet (the screens take it when shown), 8. shortcuts, 9. the cash register.
    vestir_el_marco();
    aplicar_atajos();
    // Shows and reads the cash register only. The other pages are built by now, but this window
    // does not ask them to refresh until they are first shown.
    mostrar(VENTAS.id);

    // 10. Timers and the first counters.
    timer_contadores.setParent(this);
    // The timers are members and also children of the window. Members are destroyed before QWidget
    // deletes its children, and they leave the parent's list as they go, so nothing is deleted
    // twice.
    timer_respaldo.setParent(this);
    timer_telefono.setParent(this);
    connect(&timer_contadores, &QTimer::timeout, this, dialogos_qt::protegido(this, [this] { actualizar_contadores(); }));
    connect(&timer_respaldo, &QTimer::timeout, this, dialogos_qt::protegido(this, [this] { _respaldo_periodico(); }));
    connect(&timer_telefono, &QTimer::timeout, this, dialogos_qt::protegido(this, [this] { _mirar_el_telefono(); }));
    timer_contadores.start(MS_ENTRE_CONTADORES);
    timer_respaldo.start(respaldos::INTERVALO_RESPALDO_PERIODICO_MS);
    timer_telefono.start(MS_ENTRE_MIRADAS_AL_TELEFONO);
    actualizar_contadores();
    // Set last, so a constructor that throws leaves the previous window registered as the live
    // one.
    ventana_viva = this;
}

VentanaPrincipal::~VentanaPrincipal() {
    // Covers a window that is destroyed without having gone through closeEvent.
    if (servidor_) servidor_->apagar();
}

VentanaPrincipal* VentanaPrincipal::viva() { return ventana_viva.data(); }

bool VentanaPrincipal::es_admin() const { return empleado_.flag(QStringLiteral("es_admin")); }

QString VentanaPrincipal::usuario() const { return empleado_.texto(QStringLiteral("usuario")); }

QString VentanaPrincipal::nombre_farmacia() const {
    try {
        const QString nombre = db_.get_config(QStringLiteral("nombre_farmacia"));
        // An empty stored name is treated like a missing one, so the top bar always has something
        // to show.
        return nombre.isEmpty() ? NOMBRE_POR_DEFECTO : nombre;
    } catch (const ErrorBaseDatos&) {
        return NOMBRE_POR_DEFECTO;  // as for the title
    }
}

QWidget* VentanaPrincipal::armar_barra() {
    auto* barra = new QWidget;
    barra->setObjectName(QStringLiteral("barra_superior"));
    auto* capa = new QHBoxLayout(barra);
    capa->setContentsMargins(16, 6, 16, 6);
    capa->setSpacing(8);

    nombre_negocio = new EtiquetaQueSeEncoge(nombre_farmacia(), barra);
    estilos_qt::estilo_propio(nombre_negocio, QStringLiteral("font-weight: bold; font-size: 14pt; background: transparent;"));
    capa->addWidget(nombre_negocio);
    capa->addStretch(1);

    boton_actualizacion = new BotonActualizacion(barra);
    buscador = new BuscadorDeActualizaciones(this);
    // Showing the button only sets its text and visibility: nothing there can throw.
    connect(buscador, &BuscadorDeActualizaciones::nueva, boton_actualizacion, &BotonActualizacion::mostrar);
    capa->addWidget(boton_actualizacion);

    aviso_telefonos = new QLabel(QStringLiteral("📱 Sin teléfonos"), barra);
    estilos_qt::estilo_propio(aviso_telefonos, QStringLiteral("color: %1; font-weight: bold; background: transparent;")
                                                   .arg(estilos_qt::PELIGRO));
    aviso_telefonos->hide();
    capa->addWidget(aviso_telefonos);

    // Creates one top-bar button and adds it at the current end of the layout, so the order of the
    // calls is the order on screen.
    auto hacer = [&](const QString& texto, auto accion) {
        auto* b = new QPushButton(texto, barra);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(estilo_de_barra());
        connect(b, &QPushButton::clicked, this, dialogos_qt::protegido(this, accion));
        capa->addWidget(b);
        return b;
    };
    boton_alertas = hacer(QStringLiteral("🔔 Alertas (0)"), [this] { _alertas(); });
    boton_pendientes = hacer(QStringLiteral("☎ Por llamar (0)"), [this] { _pendientes(); });
    boton_notas = hacer(QStringLiteral("📝 Notas"), [this] { _notas(); });

    capa->addSpacing(12);
    QString nombre = empleado_.texto(QStringLiteral("nombre_completo"));
    // An employee without a full name is shown by user name.
    if (nombre.isEmpty()) nombre = usuario();
    etiqueta_usuario = new EtiquetaQueSeEncoge(
        QStringLiteral("%1 (%2)").arg(nombre, es_admin() ? QStringLiteral("Administrador") : QStringLiteral("Empleado")),
        barra);
    etiqueta_usuario->setObjectName(QStringLiteral("ayuda"));
    capa->addWidget(etiqueta_usuario);

    boton_turno = new QPushButton(QStringLiteral("💰 Abrir turno"), barra);
    boton_turno->setCursor(Qt::PointingHandCursor);
    boton_turno->setStyleSheet(estilos_qt::estilo_boton(estilos_qt::EXITO));
    connect(boton_turno, &QPushButton::clicked, this, dialogos_qt::protegido(this, [this] { _turno(); }));
    capa->addWidget(boton_turno);
    // The store may already hold a shift opened earlier, so the button's first text is only
    // provisional until this reads the real state.
    pintar_turno();

    boton_cambiar_usuario = hacer(QStringLiteral("Cambiar de usuario"), [this] { _cambiar_usuario(); });

    // On a narrow screen the bar scrolls sideways instead of squeezing.
    marco_barra = pantalla_qt::area_con_barras(barra, true);
    marco_barra->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured after the last widget has been added; taken earlier, the height would not allow for
    // all of them.
    marco_barra->setFixedHeight(barra->sizeHint().height());
    return marco_barra;
}

// Creates button and page together for every item this user may see. Hidden items get neither, so
// mostrar throws for their ids and aplicar_atajos has to leave them out.
void VentanaPrincipal::armar_rail(QVBoxLayout* capa) {
    const QString color_caja = estilos_qt::color_de_la_caja(db_);
    capa->addWidget(boton_de_rail(VENTAS.id, VENTAS.etiqueta, color_caja, TEXTO_CAJA));
    agregar_pagina(VENTAS.id, _construir_pantalla(VENTAS.id, VENTAS.etiqueta, VENTAS.archivo, es_admin()));

    PermisosCajero permisos;
    // Read once for the sidebar, so a permission changed later does not add or remove buttons in
    // this window. An administrator needs no lookup.
    if (!es_admin()) permisos = db_.get_permisos_empleado(empleado_.entero(QStringLiteral("id")));
    for (const GrupoNavegacion& grupo : grupos_visibles(GRUPOS, es_admin(), permisos)) {
        capa->addSpacing(10);
        auto* titulo = new QLabel(QStringLiteral("%1  %2").arg(grupo.icono, grupo.etiqueta), rail);
        // The group's base colour travels with the title, because pintar_rail derives a different
        // shade from it for each theme.
        titulo->setProperty("color_grupo", grupo.color);
        titulos_de_grupo.append(titulo);
        capa->addWidget(titulo);
        for (const ItemNavegacion& it : grupo.items) {
            capa->addWidget(boton_de_rail(it.id, it.etiqueta, grupo.color, QStringLiteral("white")));
            agregar_pagina(it.id, _construir_pantalla(it.id, it.etiqueta, it.archivo, es_admin()));
        }
    }
    capa->addStretch(1);
    boton_plegar = new QPushButton(rail);
    boton_plegar->setCursor(Qt::PointingHandCursor);
    boton_plegar->setMinimumHeight(28);
    connect(boton_plegar, &QPushButton::clicked, this, dialogos_qt::protegido(this, [this] { alternar_plegado(); }));
    capa->addWidget(boton_plegar);
}

QPushButton* VentanaPrincipal::boton_de_rail(const QString& ident, const QString& etiqueta, const QString& fondo,
                                             const QString& texto) {
    auto* b = new QPushButton(etiqueta, rail);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(38);
    connect(b, &QPushButton::clicked, this, dialogos_qt::protegido(this, [this, ident] { mostrar(ident); }));
    botones_.insert(ident, b);
    // The full label is kept beside the button: folding replaces the button's text with its icon,
    // and unfolding needs the words back. pintar_boton looks the button up here, so the entry must
    // go in before it is painted.
    botones_info_.insert(ident, Boton{b, fondo, texto, etiqueta});
    pintar_boton(ident, false);
    return b;
}

void VentanaPrincipal::pintar_boton(const QString& ident, bool activo) {
    const auto it = botones_info_.constFind(ident);
    if (it == botones_info_.constEnd()) return;
    QString estilo = estilos_qt::estilo_boton(it->fondo, it->texto);
    // These additions must come after the base style, since with equal selectors the later rule
    // wins. On a folded active button the zero padding added last therefore beats the 11px of the
    // active style.
    if (activo) estilo += ESTILO_ACTIVO;
    // A folded button is narrower than the style's side padding: the icon needs all of its width.
    if (plegado) estilo += QStringLiteral("QPushButton { padding-left: 0px; padding-right: 0px; }");
    it->boton->setStyleSheet(estilo);
}

PaginaConstruida VentanaPrincipal::_construir_pantalla(const QString& ident, const QString& etiqueta,
                                                       const QString& archivo, bool admin) {
    const qint64 empleado_id = empleado_.entero(QStringLiteral("id"));
    // The context carries everything a factory may need. Its callbacks point back to this window,
    // while ident, label and user name are copies; `servidor` may be null.
    ContextoPantalla contexto{
        .db = db_,
        .ident = ident,
        .etiqueta = etiqueta,
        .archivo = archivo,
        .es_admin = admin,
        .oscuro = oscuro,
        .empleado_getter = [u = usuario()] { return u; },
        .permiso = [this, admin, empleado_id](const QString& clave) {
            // Asked again at each call, unlike the sidebar, so a page that checks before acting
            // sees the permissions as they are now. A missing key means no.
            if (admin) return true;
            return db_.get_permisos_empleado(empleado_id).value(clave, false);
        },
        .on_cobrar = [this](const Fila& cobrable) { _llevar_a_caja(cobrable); },
        .on_venta_realizada = [this](std::optional<qint64> venta_id) { _tras_vender(venta_id); },
        .nombre_farmacia_getter = [this] { return db_.get_config(QStringLiteral("nombre_farmacia")); },
        .servidor = servidor_.get(),
        .anfitriona = this,
    };
    if (const FabricaPantalla* fabrica = pantallas_qt::registro().fabrica_de(ident); fabrica && *fabrica)
        return (*fabrica)(contexto);
    // Neither a missing factory nor an empty one stops the window: the item gets the placeholder.
    PaginaConstruida pagina;
    pagina.pantalla = new PantallaPendiente(etiqueta, archivo);
    return pagina;
}

void VentanaPrincipal::agregar_pagina(const QString& ident, const PaginaConstruida& pagina) {
    // The stack holds scroll frames, not the screens themselves. Both carry the id, so a frame can
    // be traced back to its screen, and the maps keep the two apart.
    pagina.pantalla->setProperty("id_pantalla", ident);
    QScrollArea* marco = pantalla_qt::area_con_barras(pagina.pantalla, true);
    marco->setProperty("id_pantalla", ident);
    paginas->addWidget(marco);
    pantallas_.insert(ident, pagina.pantalla);
    marcos_.insert(ident, marco);
    construidas_.insert(ident, pagina);
    // Keeps the order in which the pages were added, used when all of them are visited.
    orden_.append(ident);
    // The page that brings a cash register makes it known to the whole window; held sales, shifts
    // and the closing protocol go through this pointer, which stays null otherwise.
    if (pagina.caja) caja = pagina.caja;
}

// Every change of screen goes through here, whether from the sidebar, a shortcut or the window's
// own protocols. An id without a page throws, so callers with ids from outside check marcos_
// first.
void VentanaPrincipal::mostrar(const QString& ident) {
    QWidget* marco = marcos_.value(ident);
    if (!marco) throw std::out_of_range(QStringLiteral("No hay pantalla con id '%1'").arg(ident).toStdString());
    // Dressed before it becomes visible, so the user does not see the old theme for a moment.
    poner_hoja_nueva(ident);
    paginas->setCurrentWidget(marco);
    // The old button is painted before pantalla_actual changes. Showing the current screen again
    // paints the same button twice, and the second call leaves it active.
    if (!pantalla_actual.isEmpty()) pintar_boton(pantalla_actual, false);
    pantalla_actual = ident;
    pintar_boton(ident, true);
    // From now on this page holds data, so refrescar_pantallas and _tras_vender include it.
    leidas_.insert(ident);
    refrescar_sin_que_pare(construidas_[ident]);
}

// Passes on the opener's answer, which decides whether the menu entry's follow-up runs. It throws
// for an id without an opener, so abrir_entrada checks beforehand.
bool VentanaPrincipal::abrir_desde_menu(const QString& ident) {
    const pantallas_qt::AbridorMenu* abridor = pantallas_qt::registro().abridor_de(ident);
    if (!abridor || !*abridor)
        throw std::out_of_range(QStringLiteral("No hay abridor con id '%1'").arg(ident).toStdString());
    return (*abridor)(
        {.ventana = this,
         .db = db_,
         .es_admin = es_admin(),
         .empleado_getter = [u = usuario()] { return u; },
         .anfitriona = this});
}

// Searches the complete GRUPOS, so it also names items this user cannot see. An unknown id is
// returned as it is.
QString VentanaPrincipal::etiqueta_de(const QString& ident) const {
    if (ident == VENTAS.id) return VENTAS.etiqueta;
    for (const GrupoNavegacion& g : GRUPOS)
        for (const ItemNavegacion& it : g.items)
            if (it.id == ident) return it.etiqueta;
    return ident;
}

QWidget* VentanaPrincipal::pagina_actual() const { return pantallas_.value(pantalla_actual); }

QWidget* VentanaPrincipal::pagina_en(int n) const {
    // An index outside the stack gives a null pointer. Otherwise the frame's id leads to the
    // screen inside it.
    QWidget* marco = paginas->widget(n);
    if (!marco) return nullptr;
    QWidget* p = pantallas_.value(marco->property("id_pantalla").toString());
    return p ? p : marco;
}

// Brings widths, texts, tooltips and styles into line with `plegado`. It changes no state, so it
// can be run again at any time, but `plegado` must be set first because pintar_boton reads it too.
void VentanaPrincipal::aplicar_plegado() {
    const int ancho = plegado ? estilos_qt::ANCHO_RAIL_PLEGADO : estilos_qt::ANCHO_RAIL;
    marco_rail->setFixedWidth(ancho);
    // The sidebar fills the frame; when the screen is too low for it, the vertical bar takes its width
    // from the sidebar instead of cutting the buttons' right edge off. Folded, a standard bar would
    // leave the icons no room, so a thin one shows instead: without any bar the last items and the
    // unfold button could not be reached at 768 px.
    QScrollBar* barra = marco_rail->verticalScrollBar();
    barra->setStyleSheet(plegado ? estilos_qt::barra_delgada(oscuro) : QString());
    marco_rail->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The sidebar may be as wide as the frame or give up exactly the scroll bar's width. With a
    // frame of 200 and a bar of 15, it moves between 185 and 200.
    rail->setMaximumWidth(ancho);
    rail->setMinimumWidth(ancho - (plegado ? estilos_qt::ANCHO_BARRA_DELGADA
                                           : marco_rail->style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    for (auto it = botones_info_.constBegin(); it != botones_info_.constEnd(); ++it) {
        if (plegado) {
            it->boton->setText(_icono_de(it->etiqueta));
            it->boton->setToolTip(estilos_qt::tooltip_plano(it->etiqueta));
        } else {
            it->boton->setText(it->etiqueta);
            const auto ayuda = ayudas_qt::AYUDAS.constFind(it.key());
            // The empty text matters: without it, an item that has no help would keep the tooltip
            // it got while folded.
            it->boton->setToolTip(ayuda != ayudas_qt::AYUDAS.constEnd() ? estilos_qt::tooltip_plano(*ayuda) : QString());
        }
    }
    // All buttons are styled again, because the folded padding is part of each button's sheet.
    for (auto it = botones_info_.constBegin(); it != botones_info_.constEnd(); ++it)
        pintar_boton(it.key(), it.key() == pantalla_actual);
    for (QLabel* t : titulos_de_grupo) t->setVisible(!plegado);
    boton_plegar->setText(plegado ? QStringLiteral("›") : QStringLiteral("‹  Ocultar menú"));
    boton_plegar->setToolTip(plegado ? QStringLiteral("Mostrar el menú completo") : QStringLiteral("Dejar solo los iconos"));
}

void VentanaPrincipal::alternar_plegado() {
    plegado = !plegado;
    try {
        estilos_qt::guardar_menu_plegado(db_, plegado);
    } catch (...) {
        // The window keeps the new state while it lives.
    }
    aplicar_plegado();
    pintar_rail();
}

void VentanaPrincipal::pintar_rail() {
    // The thin bar's sheet depends on the theme, so a theme change has to set it again while the
    // menu is folded.
    if (plegado) marco_rail->verticalScrollBar()->setStyleSheet(estilos_qt::barra_delgada(oscuro));
    rail->setStyleSheet(QStringLiteral("QWidget#rail { background: %1; }").arg(estilos_qt::color_del_rail(oscuro)));
    // Overwrites the rules vestir would otherwise have saved on its first visit. This background
    // changes with the theme, and keeping the first one would leave the old colour behind the
    // sidebar.
    marco_rail->setProperty(REGLAS_PROPIAS,
                            QStringLiteral("QScrollArea { background: %1; border: 0; }").arg(estilos_qt::color_del_rail(oscuro)));
    vestir(marco_rail, hoja_por_poner_);
    for (QLabel* t : titulos_de_grupo)
        estilos_qt::estilo_propio(t, QStringLiteral("color: %1; font-weight: bold; font-size: 11pt; padding: 4px 8px; "
                                        "background: transparent;")
                             .arg(estilos_qt::color_de_seccion(t->property("color_grupo").toString(), oscuro)));
    const QString texto = oscuro ? QStringLiteral("#9aa0a6") : QStringLiteral("#555555");
    const QString hover = oscuro ? QStringLiteral("#3a3d41") : QStringLiteral("#d0d3d9");
    boton_plegar->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; }\n"
                                               "QPushButton:hover { background: %2; }")
                                    .arg(texto, hover));
}

std::optional<Fila> VentanaPrincipal::turno_abierto_o_nada() {
    try {
        return db_.turno_abierto();
    } catch (const ErrorBaseDatos&) {
        return std::nullopt;  // an unreadable shift counts as none (the closing protocol goes on)
    }
}

void VentanaPrincipal::pintar_turno() {
    std::optional<Fila> turno;
    try {
        turno = db_.turno_abierto();
    } catch (...) {
        return;  // the button keeps its last look
    }
    if (turno) {
        boton_turno->setText(QStringLiteral("🔒 Cerrar turno"));
        boton_turno->setStyleSheet(estilos_qt::estilo_boton(estilos_qt::PELIGRO));
    } else {
        boton_turno->setText(QStringLiteral("💰 Abrir turno"));
        boton_turno->setStyleSheet(estilos_qt::estilo_boton(estilos_qt::EXITO));
    }
}

// The choice is applied even when saving it fails. It can come from the menu's tick or from
// elsewhere, so the tick is brought into line at the end.
void VentanaPrincipal::cambiar_tema(bool nuevo) {
    oscuro = nuevo;
    try {
        estilos_qt::guardar_tema_oscuro(db_, oscuro);
    } catch (...) {
        // The theme changes for this window even when it cannot be remembered.
    }
    repintar();
    // Only the tick follows: the action's own signal would change the theme, and repaint, a second time.
    if (accion_tema) {
        const QSignalBlocker callado(accion_tema);
        accion_tema->setChecked(oscuro);
    }
}

void VentanaPrincipal::repintar() {
    hoja_por_poner_ = estilos_qt::hoja(oscuro);
    vestir_el_marco();
    pintar_rail();
    // Restyling and re-reading a hidden screen shows nothing, and doing it for all of them took longer
    // than the user should wait: a hidden screen takes the sheet when it is next shown, and mostrar
    // refreshes it then anyway. The theme flag still reaches every screen now. The window itself holds
    // no sheet: Qt restyles every descendant of a widget whose sheet changes, hidden screens included.
    for (const QString& ident : orden_) {
        const PaginaConstruida& pagina = construidas_[ident];
        if (pagina.poner_oscuro) pagina.poner_oscuro(oscuro);
        // The visible screen is marked as well; poner_hoja_nueva takes its mark off just below.
        sin_hoja_nueva_.insert(ident);
    }
    if (pantalla_actual.isEmpty()) return;
    poner_hoja_nueva(pantalla_actual);
    refrescar_sin_que_pare(construidas_[pantalla_actual]);
}

void VentanaPrincipal::poner_hoja_nueva(const QString& ident) {
    // remove() tells whether the id was marked, so a screen gets the sheet once per theme change,
    // however often it is shown. A newly built screen is not marked: it takes the theme from its
    // frame, dressed at the end of this function.
    if (sin_hoja_nueva_.remove(ident)) {
        QWidget* pantalla = pantallas_.value(ident);
        // A screen that set the same sheet itself (its own theme switch) is not polished twice.
        if (pantalla && pantalla->styleSheet() != hoja_por_poner_) pantalla->setStyleSheet(hoja_por_poner_);
    }
    if (QWidget* marco = marcos_.value(ident)) vestir(marco, hoja_por_poner_);
}

void VentanaPrincipal::vestir_el_marco() {
    // The window records the sheet as a property and does not wear it, which would restyle all its
    // descendants. The menu bar and the top bar are dressed one by one instead.
    setProperty(estilos_qt::PROPIEDAD_HOJA, hoja_por_poner_);
    if (QWidget* menu = layout()->menuBar()) vestir(menu, hoja_por_poner_);
    vestir(marco_barra, hoja_por_poner_);
}

void VentanaPrincipal::childEvent(QChildEvent* evento) {
    QWidget::childEvent(evento);
    // A window opened over this one with no sheet of its own took the theme from this window's sheet
    // when the window held it; it takes it now.
    if (evento->type() != QEvent::ChildPolished) return;
    // ChildPolished arrives when a child is about to be shown, later than ChildAdded, so a sheet
    // set in a dialog's constructor is already there. Only separate windows with an empty sheet
    // are dressed; widgets inside this one are left alone.
    auto* hija = qobject_cast<QWidget*>(evento->child());
    if (hija && hija->isWindow() && hija->styleSheet().isEmpty()) hija->setStyleSheet(hoja_por_poner_);
}

void VentanaPrincipal::tras_configurar() {
    const QString nombre = nombre_farmacia();
    nombre_negocio->setText(nombre);
    setWindowTitle(QStringLiteral("Kelmora - %1").arg(nombre));
    // The name in the top bar and title is already new at this point; the pages that have been
    // shown then read their own data again.
    refrescar_pantallas();
}

void VentanaPrincipal::refrescar_pantallas() {
    // A page that was never shown is skipped, since mostrar refreshes it on its first showing.
    for (const QString& ident : orden_)
        if (leidas_.contains(ident)) refrescar_sin_que_pare(construidas_[ident]);
}

void VentanaPrincipal::aplicar_atajos() {
    // The old shortcuts go first. Two enabled shortcuts with the same key in one window are
    // ambiguous to Qt, and neither would fire its normal signal.
    for (QShortcut* a : atajos) {
        a->setEnabled(false);
        delete a;
    }
    atajos.clear();
    QString guardado;
    try {
        guardado = db_.get_config(QStringLiteral("atajos_teclado"));
    } catch (const ErrorBaseDatos&) {
        return;  // no shortcuts rather than no window
    }
    if (guardado.trimmed().isEmpty()) return;
    // The setting is a JSON object from key to target. With {"F2": "tab:clientes"} the target
    // yields the id "clientes", and F2 then calls mostrar with it. Text that is not such an object
    // leaves the window without shortcuts.
    const QJsonDocument doc = QJsonDocument::fromJson(guardado.toUtf8());
    if (!doc.isObject()) return;
    const QJsonObject objeto = doc.object();
    for (auto it = objeto.constBegin(); it != objeto.constEnd(); ++it) {
        if (!it.value().isString()) continue;
        // Only screen targets open anything; "accion:" targets have no screen.
        const QString destino = utilidades::_normalizar_destino_atajo(it.value().toString());
        if (!destino.startsWith(QStringLiteral("tab:"))) continue;
        const QString ident = destino.section(QLatin1Char(':'), 1);
        // A screen this user may not see has no frame, and mostrar would throw for it, so its
        // shortcut is not created.
        if (!marcos_.contains(ident)) continue;
        const QKeySequence tecla(it.key());
        if (tecla.isEmpty()) continue;
        auto* atajo = new QShortcut(tecla, this);
        connect(atajo, &QShortcut::activated, this, dialogos_qt::protegido(this, [this, ident] { mostrar(ident); }));
        atajos.append(atajo);
    }
}

// ---- counters and timers ----

CuentasBarra VentanaPrincipal::cuentas() {
    try {
        return db_.cuentas_de_la_barra(avisos_qt::DIAS_ADELANTE);
    } catch (const ErrorBaseDatos&) {
        return {};  // every count falls back to 0: the top bar always shows numbers
    }
}

int VentanaPrincipal::contar_pendientes() { return pendientes_de(cuentas()); }

// A partial sum would look like a real total. With 3 boosters and 2 check-ups the result is 5;
// with 3 boosters and no count for the check-ups it is 0, not 3.
int VentanaPrincipal::pendientes_de(const CuentasBarra& c) {
    // 0 when either query failed.
    return c.refuerzos && c.revisiones ? static_cast<int>(*c.refuerzos + *c.revisiones) : 0;
}

int VentanaPrincipal::contar_alertas() {
    const CuentasBarra c = cuentas();
    return contar_alertas_con(c, pendientes_de(c));
}

// The pending count is passed in so that the caller need not ask the store twice. Low stock 4, one
// held sale and 5 pending give 10; a low-stock count that failed adds 0.
int VentanaPrincipal::contar_alertas_con(const CuentasBarra& c, int pendientes) {
    return static_cast<int>(c.stock_bajo.value_or(0)) + static_cast<int>(_ventas_en_espera().size()) + pendientes;
}

int VentanaPrincipal::contar_notas() {
    try {
        int n = 0;
        // A slot holding only spaces counts as free. The closing protocol uses this number too, so
        // such a slot does not keep the program open.
        for (const QString& nota : db_.get_notas_personalizadas())
            if (!nota.trimmed().isEmpty()) ++n;
        return n;
    } catch (...) {
        return 0;  // the top bar always shows a number
    }
}

void VentanaPrincipal::actualizar_contadores() {
    // Counted once for both buttons; the store redoes a count only when what it reads may have moved.
    const CuentasBarra c = cuentas();
    const int pendientes = pendientes_de(c);
    boton_alertas->setText(QStringLiteral("🔔 Alertas (%1)").arg(contar_alertas_con(c, pendientes)));
    boton_pendientes->setText(QStringLiteral("☎ Por llamar (%1)").arg(pendientes));
    // The shift can be opened or closed from the cash register page as well, so the button is read
    // afresh with the counters.
    pintar_turno();
    const int notas = contar_notas();
    boton_notas->setText(notas > 0 ? QStringLiteral("📝 Notas (%1)").arg(notas) : QStringLiteral("📝 Notas"));
}

// `aviso` must contain %1, which is replaced by the failure's text. A failure is shown and not
// passed on, so a caller that is closing the program goes on closing.
void VentanaPrincipal::_respaldar_o_avisar(const QString& aviso) {
    try {
        const respaldos::RevisionRespaldo r = respaldos::crear_respaldo_revisado(db_);
        if (r.vaciada && !r.aviso.isEmpty()) dialogos_qt::showwarning(QStringLiteral("Copia de seguridad"), r.aviso, this);
    } catch (const std::exception& e) {
        const auto* b = dynamic_cast<const ErrorBaseDatos*>(&e);
        const QString texto = b ? b->mensaje() : QString::fromUtf8(e.what());
        dialogos_qt::showerror(QStringLiteral("Error al respaldar"), aviso.arg(texto), this);
    }
}

void VentanaPrincipal::_respaldo_periodico() {
    // The copy is written here, on the store's connection; its check and the pruning run off the GUI thread.
    QString copia;
    try {
        copia = respaldos::escribir_respaldo(db_);
    } catch (const ErrorBaseDatos& e) {
        dialogos_qt::showerror(QStringLiteral("Error al respaldar"),
                               QStringLiteral("No se pudo generar el respaldo automático periódico:\n%1").arg(e.mensaje()),
                               this);
        return;
    }
    // Read here because it uses the store's connection. The worker below receives only values and
    // does not touch db_.
    const auto conservar = respaldos::conservar_desde(db_);
    // The window may be gone before the worker finishes. The pointer is tested only back on the
    // GUI thread, where windows are destroyed, so it cannot turn null between the test and its
    // use.
    QPointer<VentanaPrincipal> yo(this);
    QThreadPool::globalInstance()->start([yo, copia, conservar] {
        const respaldos::RevisionRespaldo r = respaldos::revisar_y_podar(copia, respaldos::MAXIMO_RESPALDOS, conservar);
        if (r.aviso.isEmpty()) return;
        // Message boxes belong to the GUI thread. The call is queued on qApp rather than on the
        // window, because the window may no longer exist when the worker ends.
        QMetaObject::invokeMethod(qApp, [yo, r] {
            if (!yo) return;
            // A copy that is sound but comes with a remark gets a plain warning each time. A
            // damaged one goes through avisar_de_dano, which speaks once per run.
            if (r.sana)
                dialogos_qt::showwarning(QStringLiteral("Copia de seguridad"), r.aviso, yo);
            else
                yo->avisar_de_dano(r.aviso);
        }, Qt::QueuedConnection);
    });
}

void VentanaPrincipal::revisar_base_al_arrancar() {
    QPointer<VentanaPrincipal> yo(this);
    // Only the path goes to the worker: the check works on the file by name and not through db_,
    // and the window stays usable meanwhile.
    const QString ruta = db_.db_name;
    QThreadPool::globalInstance()->start([yo, ruta] {
        const QString problema = respaldos::revisar_archivo(ruta);
        if (problema.isEmpty()) return;
        const QString aviso = respaldos::aviso_de_dano(QStringLiteral("La base de datos"), problema,
                                                       respaldos::respaldo_sano_mas_reciente());
        QMetaObject::invokeMethod(qApp, [yo, aviso] {
            if (yo) yo->avisar_de_dano(aviso);
        }, Qt::QueuedConnection);
    });
}

void VentanaPrincipal::avisar_de_dano(const QString& aviso) {
    // Once for the whole run, whichever check found it first.
    static bool avisado = false;
    if (avisado) return;
    // Set before the box opens, because the box runs its own event loop and a second finding could
    // arrive while it is still on screen.
    avisado = true;
    dialogos_qt::showerror(QStringLiteral("Base de datos dañada"), aviso, this);
}

void VentanaPrincipal::_mirar_el_telefono() {
    if (!servidor_) return;
    pintar_aviso_telefonos();
    // The counter is only compared for a difference, so a jump from 4 to 9 causes one refresh, not
    // five. Without a change the timer's visit costs no reading of the page.
    const quint64 cambios = servidor_->cambios();
    if (cambios == ultimo_cambio_visto) return;
    // Remembered before the refresh, so a page that fails to read again is not retried at every
    // tick.
    ultimo_cambio_visto = cambios;
    if (!pantalla_actual.isEmpty()) refrescar_sin_que_pare(construidas_[pantalla_actual]);
    actualizar_contadores();
}

// Returns whether the server is running after the attempt, and false when this window has none.
// Only ErrorOperacional counts as staying off; any other exception goes on to the caller.
bool VentanaPrincipal::encender_tazumi_movil() {
    if (!servidor_) return false;
    bool encendido = true;
    try {
        servidor_->encender();
    } catch (const ErrorOperacional&) {
        encendido = false;  // a busy port (another copy running) leaves the server off, without a box
    }
    pintar_aviso_telefonos();
    return encendido;
}

void VentanaPrincipal::pintar_aviso_telefonos() {
    // The notice needs a server that is off and has a reason for it. Without a server, with one
    // that is running, or with one that is off and gives no reason, the text is empty and the
    // label hides.
    const QString motivo = servidor_ && !servidor_->encendido() ? servidor_->motivo_apagado() : QString();
    aviso_telefonos->setVisible(!motivo.isEmpty());
    aviso_telefonos->setToolTip(
        motivo.isEmpty() ? QString()
                         : QStringLiteral("La computadora no está escuchando a los teléfonos: lo que capturen se queda "
                                          "en cada teléfono. Se enciende en «📱 Tazumi».\nDetalle: %1")
                               .arg(motivo));
}

void VentanaPrincipal::apagar_tazumi_movil() {
    if (servidor_) servidor_->apagar();
}

void VentanaPrincipal::avisar_del_respaldo_externo() {
    bool toca = false;
    try {
        toca = respaldos::toca_avisar_del_respaldo_externo(db_);
    } catch (const ErrorBaseDatos&) {
        return;  // a reminder that cannot be read is simply not given
    }
    if (toca)
        dialogos_qt::showinfo(QStringLiteral("Recordatorio de respaldo"), respaldos::TEXTO_RESPALDO_EXTERNO, this);
}

// ---- top-bar actions ----

void VentanaPrincipal::_alertas() {
    QList<QDateTime> horas;
    // The held sales exist only in the cash register's memory, so the alerts window cannot find
    // them in the store and is given their times.
    for (const VentaEnEspera& v : _ventas_en_espera()) horas.append(v.hora);
    ganchos().abrir_alertas(this, db_, horas);
    // Read after the window closes, since what the user did there may have changed the numbers.
    actualizar_contadores();
}

void VentanaPrincipal::_pendientes() {
    ganchos().abrir_pendientes(this, db_);
    actualizar_contadores();
}

void VentanaPrincipal::_notas() {
    ganchos().abrir_notas(this, db_);
    actualizar_contadores();
}

// The cash register page closes the shift itself when there is one; the free function serves a
// window without it. The user may back out, so callers that depend on the result look at the shift
// again.
void VentanaPrincipal::cerrar_turno_en_caja() {
    if (caja)
        caja->_cerrar_turno();
    else
        caja_qt::cerrar_turno(this, db_);
    pintar_turno();
}

void VentanaPrincipal::_turno() {
    if (caja) {
        caja->_turno();
    } else if (turno_abierto_o_nada()) {
        caja_qt::cerrar_turno(this, db_);
    } else {
        caja_qt::abrir_turno(this, db_, usuario());
    }
    // The button is painted from the store and not from what was asked for, because opening or
    // closing may have been cancelled.
    pintar_turno();
}

QList<VentaEnEspera> VentanaPrincipal::_ventas_en_espera() const {
    return caja ? caja->ventas_en_espera() : QList<VentaEnEspera>{};
}

// ---- closing ----

bool VentanaPrincipal::hay_venta_que_se_perderia(const QString& aviso) {
    // A cart with lines is lost like a held sale (a discharged stay handed to it would go unbilled).
    const bool en_espera = !_ventas_en_espera().isEmpty();
    if (!en_espera && !(caja && caja->hay_venta_en_curso())) return false;
    // The text comes from the caller, as leaving and switching users share this check. Afterwards
    // the user is taken to the cash register, and the list of held sales opens only if there are
    // any; an unfinished cart is already in view there.
    dialogos_qt::showwarning(QStringLiteral("Ventas en espera"), aviso, this);
    mostrar(VENTAS.id);
    if (caja && en_espera) caja->_ver_en_espera();
    return true;
}

// True means that closing must stop. Each obstacle is explained and the place to solve it is
// opened, the sale before the notes.
bool VentanaPrincipal::hay_pendientes_que_impiden_salir() {
    if (hay_venta_que_se_perderia(
            QStringLiteral("Hay una venta pendiente. Finalízala o elimínala antes de cerrar el sistema.")))
        return true;
    if (contar_notas() > 0) {
        dialogos_qt::showwarning(QStringLiteral("Notas pendientes"),
                                 QStringLiteral("Hay una nota guardada. Quítala antes de cerrar el sistema."), this);
        _notas();
        // Still true even if the user has just deleted the note in that window: closing has to be
        // asked for again.
        return true;
    }
    return false;
}

// True means that closing may go on. The shift is read a second time at the end, because the cash
// cut can be cancelled and only a shift that is really closed counts.
bool VentanaPrincipal::exigir_corte_de_caja() {
    if (!turno_abierto_o_nada()) return true;
    dialogos_qt::showwarning(
        QStringLiteral("Turno de caja abierto"),
        QStringLiteral("Hay un turno de caja abierto. Debes cerrarlo (corte de caja) antes de cerrar el sistema."), this);
    mostrar(VENTAS.id);
    cerrar_turno_en_caja();
    return !turno_abierto_o_nada();
}

void VentanaPrincipal::_respaldo_al_salir() {
    dialogos_qt::showinfo(QStringLiteral("Cerrando el sistema"),
                          QStringLiteral("Se realizará una copia de seguridad de la base de datos antes de salir."), this);
    _respaldar_o_avisar(QStringLiteral("No se pudo generar la copia de seguridad:\n%1"));
}

// The steps that can refuse come first and the backup last, so the copy includes the cash cut just
// made and a refused close writes none.
bool VentanaPrincipal::protocolo_de_cierre() {
    if (!db_.abierta()) return true;  // after an import: close at once
    if (hay_pendientes_que_impiden_salir()) return false;
    if (!exigir_corte_de_caja()) return false;
    _respaldo_al_salir();
    return true;
}

void VentanaPrincipal::closeEvent(QCloseEvent* evento) {
    if (retirada_) {
        evento->accept();
        return;
    }
    // The protocol shows modal boxes, which run their own event loop, so another close request can
    // arrive in the middle of it. That one is ignored instead of starting a second round of
    // questions.
    if (_cerrando) {
        evento->ignore();
        return;
    }
    _cerrando = true;
    // Starts as a no, so a protocol that a failure cuts short leaves the window open.
    bool aceptar = false;
    dialogos_qt::a_salvo(this, [&] { aceptar = protocolo_de_cierre(); });
    if (!aceptar) {
        _cerrando = false;
        evento->ignore();
        return;
    }
    // From here on the store may be closed, so no timer may read it or write a backup any more.
    timer_contadores.stop();
    timer_respaldo.stop();
    timer_telefono.stop();
    if (servidor_) servidor_->apagar();
    evento->accept();
}

// Stops the background work without asking the user anything. Besides what closeEvent stops, it
// also ends the search for updates.
void VentanaPrincipal::detener_lo_que_corre() {
    if (buscador) buscador->detener();
    timer_contadores.stop();
    timer_respaldo.stop();
    timer_telefono.stop();
    if (servidor_) servidor_->apagar();
}

void VentanaPrincipal::retirar() {
    detener_lo_que_corre();
    // Set before close(), so that closeEvent accepts at once. Otherwise the retiring window would
    // go through the closing questions and the exit backup.
    retirada_ = true;
    close();
}

void VentanaPrincipal::_cambiar_usuario() {
    // 1. Held sales live only in memory: they would be lost.
    if (hay_venta_que_se_perderia(
            QStringLiteral("Hay una venta pendiente. Finalízala o elimínala antes de cambiar de usuario.")))
        return;
    // 2. The open shift.
    if (turno_abierto_o_nada()) {
        // "corte" closes the shift and goes on to sign-in, "solo_corte" closes it and keeps this
        // user, and "cambiar" leaves it open for the next one. No choice, or any other value,
        // stops the switch.
        const std::optional<QString> eleccion = ganchos().elegir_con_turno_abierto(this);
        if (!eleccion) return;
        if (*eleccion == QStringLiteral("corte")) {
            mostrar(VENTAS.id);
            cerrar_turno_en_caja();
            // The cash cut may have been cancelled; with the shift still open the switch stops
            // here.
            if (turno_abierto_o_nada()) return;
        } else if (*eleccion == QStringLiteral("solo_corte")) {
            mostrar(VENTAS.id);
            cerrar_turno_en_caja();
            return;
        } else if (*eleccion != QStringLiteral("cambiar")) {
            return;
        }
    }
    // 3. Sign-in, without a parent.
    const std::optional<Fila> nuevo = ganchos().iniciar_sesion(db_);
    // A cancelled sign-in changes nothing: up to this point the window has stopped none of its own
    // work.
    if (!nuevo) return;

    // 4. The new window is built while this one still runs: when the store fails meanwhile, this window
    // stays in charge and says why, instead of leaving the program without any window.
    std::unique_ptr<VentanaPrincipal> siguiente;
    try {
        // Held by a unique_ptr, so the new window is destroyed if something throws before it is
        // handed over at the end.
        siguiente = std::make_unique<VentanaPrincipal>(db_, *nuevo);
    } catch (...) {
        dialogos_qt::showerror(
            QStringLiteral("No se pudo cambiar de usuario"),
            QStringLiteral("No se pudo abrir la ventana de %1; sigue abierta la sesión de %2.\n\n%3")
                .arg(nuevo->texto(QStringLiteral("usuario")), usuario(),
                     dialogos_qt::texto_de_falla(std::current_exception())),
            this);
        return;
    }
    // 5. Only then is this one retired, its phone server first, so that the new one can take the port.
    const bool salir_al_cerrar = qApp->quitOnLastWindowClosed();
    // The old window closes before the new one is shown. With no visible window in between, Qt
    // would take that as the last one closing and end the program; the earlier setting is put back
    // afterwards.
    qApp->setQuitOnLastWindowClosed(false);
    retirar();
    siguiente->setAttribute(Qt::WA_DeleteOnClose, false);
    siguiente->show();
    if (siguiente->buscador) siguiente->buscador->iniciar();
    siguiente->encender_tazumi_movil();
    // The unique_ptr gives the window up, and ventana_viva merely observes it. From then on it
    // lives by itself until a later switch removes it through its own deleteLater.
    ventana_viva = siguiente.release();
    qApp->setQuitOnLastWindowClosed(salir_al_cerrar);
    // This code runs inside a click on one of the window's own buttons, so the window cannot be
    // deleted on the spot; the deletion waits for the event loop.
    deleteLater();
}

// ---- hand-offs ----

void VentanaPrincipal::_tras_vender(std::optional<qint64> venta_id) {
    // The screens that registered for it (the stock screens); a failure reaches the cash register.
    for (const QString& ident : pantallas_qt::registro().tras_la_venta()) {
        const auto it = construidas_.constFind(ident);
        // A screen not shown yet holds nothing to bring up to date: its first showing reads.
        if (it == construidas_.constEnd() || !leidas_.contains(ident)) continue;
        // A page's own after-sale function is preferred, since it knows which sale was made; a
        // page without one is refreshed in full.
        if (it->tras_vender)
            it->tras_vender(venta_id);
        else if (it->refrescar)
            it->refrescar();
    }
}

// Turns a row to be charged into a cash register line. A row with the key "estancia" is a hospital
// stay, charged by the day; any other is treated as a service from an appointment. The values set
// first are common to both.
Renglon VentanaPrincipal::renglon_de(const Fila& cobrable) {
    Renglon r;
    r.producto_id = std::nullopt;
    r.costo_unitario = 0.0;
    // Neither a stay nor a service comes out of stock, so any quantity compared with this limit
    // fits.
    r.stock_disponible = std::numeric_limits<double>::infinity();
    r.categoria = std::nullopt;
    r.es_controlado = false;
    if (cobrable.contiene(QStringLiteral("estancia"))) {
        r.servicio_id = std::nullopt;
        r.nombre = QStringLiteral("Hospitalización de %1").arg(cobrable.texto(QStringLiteral("mascota")));
        // The quantity is the number of days and the price is per day: a stay of 3 days at 250
        // becomes quantity 3 with a unit price of 250.
        r.cantidad = static_cast<int>(cobrable.entero(QStringLiteral("dias")));
        r.precio_unitario = cobrable.real(QStringLiteral("costo_dia"));
        r.empleado_atendio = std::nullopt;
    } else {
        r.servicio_id = cobrable.entero_opt(QStringLiteral("servicio_id"));
        r.nombre = cobrable.texto(QStringLiteral("nombre_servicio"));
        r.cantidad = 1;
        r.precio_unitario = cobrable.real(QStringLiteral("costo"));
        r.empleado_atendio = cobrable.texto_opt(QStringLiteral("empleado_atendio"));
        // The row's own id goes along as cita_id, which ties the line to where it came from. A
        // stay's line leaves it unset.
        r.cita_id = cobrable.entero_opt(QStringLiteral("id"));
    }
    return r;
}

void VentanaPrincipal::_llevar_a_caja(const Fila& cobrable) {
    // With no cash register page there is nowhere to put the line, and nothing is changed.
    if (!caja) return;
    Renglon r = renglon_de(cobrable);
    // The service's estimated cost, as the service picker gives it, so the line reports a true margin.
    if (r.servicio_id)
        if (const auto servicio = db_.obtener_servicio(*r.servicio_id))
            r.costo_unitario = servicio->real(QStringLiteral("costo_estimado"));
    // The line goes in before the page is shown, so the refresh in mostrar already finds it there.
    // A stay, or a service no longer in the store, keeps the cost of 0 from renglon_de.
    caja->agregar_renglon(r);
    mostrar(VENTAS.id);
}
