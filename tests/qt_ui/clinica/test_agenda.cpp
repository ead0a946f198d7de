// The appointment book inside the real main window: booking, the day's table and summary, moving,
// cancelling and no-shows, and the charge down to the sale that marks the appointment attended.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/ayuda_pruebas_qt.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/clinica/agenda_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/reloj.h"
#include "store/rutas.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

using dialogos_qt::Registro;
using pantallas_qt::registro;
using ventana_qt::ganchos;

// These three build the expected dialog records. Tests compare the whole recorded list, so a
// missing, extra or reordered dialog fails just as a wrong text does.
Registro info(const QString& titulo, const QString& mensaje) { return {QStringLiteral("info"), titulo, mensaje}; }
Registro error(const QString& titulo, const QString& mensaje) { return {QStringLiteral("error"), titulo, mensaje}; }
Registro pregunta(const QString& titulo, const QString& mensaje) { return {QStringLiteral("question"), titulo, mensaje}; }

// HOY has to stay equal to the date fixed in SetUp, and MANANA one day later, because the refusals
// of past dates and the day buttons are checked against them.
const QString HOY = QStringLiteral("2024-03-04");
const QString MANANA = QStringLiteral("2024-03-05");

// Gives each test a temporary database with two employees and two services, a fixed clock, and
// replacements for the global hooks. A test adds its appointments with cita(), opens the book with
// abrir_agenda(), and then reads or selects rows through the helpers. Tests that need data present
// when the window first loads must create it before abrir_agenda().
class Agenda : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The clock stands at nine on a Monday morning, so 08:00 today counts as an hour already
        // past and 2024-03-03 as a past date, whenever the tests are run.
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
        rutas::fijar_base(carpeta.path());
        // The three global settings are copied before anything replaces them, so that TearDown can
        // put them back and no test leaks its doubles into the next.
        ganchos_ = ganchos();
        registro_ = registro();
        ticket_ = caja_qt::abrir_ticket();
        // This guard lives for the whole test. Tests that check dialogs open a narrower one with
        // silenciar() just before the click, so its record holds only what that click produced.
        fondo = std::make_unique<dialogos_qt::Silencio>(true, false);
        ganchos().crear_servidor = [](Database&) { return std::make_unique<ServidorDePrueba>(QStringLiteral("s")); };
        ganchos().iniciar_sesion = [](Database&) { return std::optional<Fila>(); };
        // The registry is emptied before it is filled, so the screens present do not depend on
        // what an earlier test left registered.
        registro() = pantallas_qt::Registro();
        pantallas_qt::registrar_todo(registro());
        // Instead of opening a ticket window, the hook notes the id of the sale. The charge tests
        // use the list both to count finished sales and to find the one just made.
        caja_qt::abrir_ticket() = [this](QWidget*, Database&, const Fila& venta, const Filas&) {
            tickets.append(venta.entero(QStringLiteral("id")));
        };
        admin = *db->obtener_empleado(
            db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López Ruiz"), true));
        db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave2"), QStringLiteral("Roberto Díaz Soto"), false);
        // The 45 minutes are what the booking form proposes for this service, and the estimated
        // cost of 80 is what the charge tests expect on each cart line.
        bano = db->agregar_servicio(QStringLiteral("Baño"), 250.0,
                                    {.categoria = QStringLiteral("Estética"), .duracion_minutos = 45, .costo_estimado = 80.0});
        // Forty minutes is deliberately not one of the durations offered by the booking form,
        // which lets a test check that such a service leaves the chosen duration alone.
        consulta = db->agregar_servicio(QStringLiteral("Consulta general"), 1250.0,
                                        {.categoria = QStringLiteral("Consulta"), .duracion_minutos = 40});
    }

    void TearDown() override {
        // The window holds references to the database and uses the hooks, so it has to be
        // destroyed before either of them is restored or closed.
        ventana.reset();
        // Objects released with deleteLater() are destroyed here, while the database still exists.
        // Otherwise they would wait for an event loop that may run only after it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fondo.reset();
        ganchos() = ganchos_;
        registro() = registro_;
        caja_qt::abrir_ticket() = ticket_;
        rutas::soltar_base();
        BdTemporal::TearDown();
    }

    // The main window with the book shown (its constructor read the employees, as at start-up).
    VentanaAgenda* abrir_agenda() {
        ventana = std::make_unique<VentanaPrincipal>(*db, admin, false);
        ventana->resize(1366, 768);
        ventana->show();
        ventana->mostrar(QStringLiteral("agenda"));
        // The pointer is borrowed from the main window. The cast gives null if the screen is
        // missing or of another type, and since EXPECT_TRUE does not stop the test, a later use of
        // it would crash.
        agenda = qobject_cast<VentanaAgenda*>(ventana->pantalla(QStringLiteral("agenda")));
        EXPECT_TRUE(agenda);
        return agenda;
    }

    // Books directly in the store, bypassing the form, and returns the new id. The service is
    // always the bath, but the length defaults to 30 minutes rather than the 45 of that service,
    // so a booking at 10:00 shows as 10:00 – 10:30.
    qint64 cita(const QString& quien, const QString& hora, std::optional<QString> empleado = std::nullopt,
                const QString& fecha = HOY, qint64 duracion = 30, std::optional<qint64> mascota = std::nullopt) {
        return db->agendar_cita(quien, bano, fecha, hora,
                                {.empleado_atendio = empleado, .duracion_minutos = duracion, .mascota_id = mascota});
    }

    QStringList columna(int c) const {
        QStringList r;
        // Reads the model attached to the view, so the result holds only the rows on show, in the
        // order in which they appear.
        for (int i = 0; i < agenda->ui.tabla->model()->rowCount(); ++i)
            r << agenda->ui.tabla->model()->index(i, c).data().toString();
        return r;
    }
    // Selects the shown row whose "Horario" starts with `hora`.
    void elegir(const QString& hora) {
        for (int i = 0; i < agenda->ui.tabla->model()->rowCount(); ++i)
            if (agenda->ui.tabla->model()->index(i, 0).data().toString().startsWith(hora)) {
                // The first match wins, so when two appointments start at the same time only the
                // upper one can be selected this way.
                agenda->ui.tabla->selectRow(i);
                return;
            }
        // Records a failure but does not stop the test, which then goes on without the selection
        // it asked for.
        ADD_FAILURE() << "no row at " << hora.toStdString();
    }
    // The id must belong to a stored appointment, because the optional is dereferenced unchecked.
    QString estado(qint64 id) const { return db->obtener_cita(id)->texto(QStringLiteral("estado")); }
    // Counting the records of one action lets a test prove that a change was logged exactly once,
    // or that a refused one left no trace.
    int auditorias(const QString& accion) const {
        int n = 0;
        for (const Fila& a : db->listar_auditoria())
            if (a.texto(QStringLiteral("accion")) == accion) ++n;
        return n;
    }

    // Looks the duration up by the number stored with the entry, not by its text. A failed
    // ASSERT_GE returns only from this helper, so the calling test continues with the old
    // duration.
    static void elegir_duracion(QComboBox* lista, int minutos) {
        const int i = lista->findData(minutos);
        ASSERT_GE(i, 0) << minutos;
        lista->setCurrentIndex(i);
    }

    std::unique_ptr<dialogos_qt::Silencio> fondo;
    std::unique_ptr<VentanaPrincipal> ventana;
    // Not owned: it points into the main window, or for one test at a local window, and the
    // helpers above read the table through it.
    VentanaAgenda* agenda = nullptr;
    Fila admin;
    qint64 bano = 0;
    qint64 consulta = 0;
    QList<qint64> tickets;

private:
    ventana_qt::Ganchos ganchos_;
    pantallas_qt::Registro registro_;
    caja_qt::AbridorTicket ticket_;
};

// The default list runs from 07:00 in quarter hours, and fifteen hours of four entries make 60.
// The closing hour is included with all its steps, which is why 9 to 10 by 30 ends at 10:30 and
// not at 10:00.
TEST(HorasDelDia, SesentaSugerenciasHastaLasNueveYCuarentaYCinco) {
    const QStringList horas = agenda_qt::horas_del_dia();
    ASSERT_EQ(horas.size(), 60);
    EXPECT_EQ(horas.first(), "07:00");
    EXPECT_EQ(horas[1], "07:15");
    EXPECT_EQ(horas.last(), "21:45");
    EXPECT_EQ(agenda_qt::horas_del_dia(9, 10, 30), (QStringList{"09:00", "09:30", "10:00", "10:30"}));
}

// ---- booking ----

TEST_F(Agenda, LasHorasQueElStoreAceptaYLasQueRechazaConElDialogoAbierto) {
    abrir_agenda();
    // Each case is one attempt through the form. "9:5" must come back padded as 09:05. At 23:40,
    // 20 minutes end at midnight and are accepted, while 30 would end at 00:10 and are refused.
    // Midnight as an end is shown as 00:00, yet 24:00 is not accepted as a start.
    const struct Caso {
        const char* fecha;
        const char* hora;
        int duracion;
        const char* horario;  // empty: refused
        QString mensaje;
    } casos[] = {
        {"2024-03-04", "9:5", 30, "09:05 – 09:35", {}},
        {"2024-03-05", "23:40", 20, "23:40 – 00:00", {}},  // ends exactly at midnight
        {"2024-03-05", "23:40", 30, "", "La cita no puede terminar después de la medianoche."},
        {"2024-03-05", "24:00", 30, "", "Esa hora no existe."},
        {"2024-03-05", "diez", 30, "", "La hora debe tener el formato HH:MM (ej. 14:30)."},
        {"2024-03-03", "10:00", 30, "",
         "No se puede agendar en una fecha que ya pasó (2024-03-03). Elige hoy o un día posterior."},
        {"2024-03-04", "08:00", 30, "08:00 – 08:30", {}},  // today at an hour already past
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.hora);
        // Earlier cases leave their bookings in the same database, so success is measured as one
        // more than this count and refusal as no change.
        const int antes = db->listar_citas_dia(QString::fromLatin1(c.fecha)).size();
        bool vista = false;
        // The handler has to be in place before the click on the new-appointment button, since it
        // fills in and submits the form when that click brings it up.
        AlMostrarse<FormularioCita> llenar([&](FormularioCita* f) {
            f->ui.dueno->setEditText(QStringLiteral("Señora que llamó"));
            f->ui.fecha->setDate(QDate::fromString(QString::fromLatin1(c.fecha), Qt::ISODate));
            f->ui.hora->setEditText(QString::fromLatin1(c.hora));
            elegir_duracion(f->ui.duracion, c.duracion);
            f->ui.notas->setPlainText(QStringLiteral("  trae cartilla  "));
            auto silencio = dialogos_qt::silenciar();
            f->ui.apartar->click();
            vista = true;
            if (QString::fromUtf8(c.horario).isEmpty()) {
                // A refusal must show one error and leave the form open with everything as typed,
                // so the user corrects only the wrong field. Even the spaces around the notes are
                // untouched, because trimming shows only in the stored row.
                EXPECT_EQ(silencio.registro(), (QList<Registro>{error("No se pudo apartar", c.mensaje)}));
                EXPECT_TRUE(f->isVisible());
                EXPECT_EQ(f->ui.hora->currentText(), QString::fromLatin1(c.hora));
                EXPECT_EQ(f->ui.dueno->currentText(), QStringLiteral("Señora que llamó"));
                EXPECT_EQ(f->ui.notas->toPlainText(), QStringLiteral("  trae cartilla  "));
                // A refused form is still open, so it has to be closed here for the test to move
                // on to the next case.
                f->reject();
            } else {
                EXPECT_TRUE(silencio.registro().isEmpty());
                EXPECT_TRUE(f->guardado());
            }
        });
        // The book is moved to the date of the case first, so that an accepted appointment falls
        // on the displayed day and can be looked for in the table.
        agenda->ui.fecha->setDate(QDate::fromString(QString::fromLatin1(c.fecha), Qt::ISODate));
        agenda->ui.nueva->click();
        // If the form never appeared, none of the checks inside the handler ran, and without this
        // line a refusal case would pass for no reason.
        ASSERT_TRUE(vista);
        const Filas dia = db->listar_citas_dia(QString::fromLatin1(c.fecha));
        if (QString::fromUtf8(c.horario).isEmpty()) {
            EXPECT_EQ(dia.size(), antes);
            continue;
        }
        ASSERT_EQ(dia.size(), antes + 1);
        EXPECT_TRUE(columna(0).contains(QString::fromUtf8(c.horario))) << columna(0).join(" | ").toStdString();
    }
    const Filas hoy = db->listar_citas_dia(HOY);
    ASSERT_EQ(hoy.size(), 2);
    // The day comes back ordered by hour, so the 08:00 appointment is first although it was booked
    // last.
    const Fila& c = hoy[0];
    EXPECT_EQ(c.texto(QStringLiteral("hora")), "08:00");
    EXPECT_EQ(c.texto(QStringLiteral("nombre_cliente")), "Señora que llamó");
    // An owner who was only typed is stored by name. The client, the pet and the blank telephone
    // are kept as nulls, not as zeros or empty text.
    EXPECT_TRUE(c.es_nulo(QStringLiteral("cliente_id")));
    EXPECT_TRUE(c.es_nulo(QStringLiteral("mascota_id")));
    EXPECT_TRUE(c.es_nulo(QStringLiteral("telefono")));
    EXPECT_EQ(c.texto(QStringLiteral("notas")), "trae cartilla");
    EXPECT_EQ(c.texto(QStringLiteral("empleado_creo")), "ana");
    EXPECT_EQ(c.texto(QStringLiteral("estado")), "Programada");
}

TEST_F(Agenda, ElEmpalmeSoloCuentaParaLaMismaPersona) {
    abrir_agenda();
    // Roberto is taken from 10:00 to 10:30, and every case below is tried against that booking and
    // those saved before it.
    cita(QStringLiteral("Juan Pérez"), QStringLiteral("10:00"), QStringLiteral("beto"), MANANA);
    const struct Caso {
        const char* hora;
        int duracion;
        int empleado;  // index in the employee list: 0 nobody, 1 Ana, 2 Roberto
        bool se_guarda;
        const char* que;
    } casos[] = {
        {"10:10", 15, 2, false, "inside"},
        {"09:45", 30, 2, false, "over the start"},
        {"10:00", 30, 1, true, "another employee"},
        {"10:00", 30, 0, true, "unassigned"},
        {"10:00", 30, 0, true, "unassigned again"},
        {"10:30", 30, 2, true, "touching the end"},
        {"09:30", 30, 2, true, "touching the start"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // A new form for each case keeps the previous choices out of the next one. It is used
        // without being shown, as clicking its button in code is enough to submit it.
        FormularioCita f(agenda, *db, MANANA, [] { return QStringLiteral("ana"); });
        f.ui.dueno->setEditText(QStringLiteral("Otra persona"));
        f.ui.hora->setEditText(QString::fromLatin1(c.hora));
        elegir_duracion(f.ui.duracion, c.duracion);
        f.ui.empleado->setCurrentIndex(c.empleado);
        auto silencio = dialogos_qt::silenciar();
        f.ui.apartar->click();
        if (c.se_guarda) {
            EXPECT_TRUE(silencio.registro().isEmpty());
            EXPECT_TRUE(f.guardado());
        } else {
            EXPECT_EQ(silencio.registro(),
                      (QList<Registro>{error("No se pudo apartar",
                                             "Esa persona ya tiene una cita de 10:00 a 10:30 (Baño de Juan Pérez).")}));
            EXPECT_FALSE(f.guardado());
        }
    }
    // The first booking plus the five accepted cases; the two refused ones must have stored
    // nothing.
    EXPECT_EQ(db->listar_citas_dia(MANANA).size(), 6);
}

TEST_F(Agenda, ElDuenoSeEligePorIdYLosTocayosSeDistinguenPorTelefono) {
    const qint64 juan1 = db->agregar_cliente(QStringLiteral("Juan Pérez"), QStringLiteral("5511111111"), {}, {});
    const qint64 juan2 = db->agregar_cliente(QStringLiteral("Juan Pérez"), QStringLiteral("5522222222"), {}, {});
    const qint64 rosa = db->agregar_cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5533333333"), {}, {});
    db->agregar_mascota(juan1, QStringLiteral("Rex"), QStringLiteral("Perro"));
    const qint64 michi = db->agregar_mascota(juan2, QStringLiteral("Michi"), QStringLiteral("Gato"));
    db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"));
    db->agregar_mascota(rosa, QStringLiteral("Azul"), QStringLiteral("Ave"));
    abrir_agenda();
    // The pet list begins with a blank entry, so a lone empty string here means that no client is
    // recognised.
    const auto mascotas = [](const FormularioCita& f) {
        QStringList r;
        for (int i = 0; i < f.ui.mascota->count(); ++i) r << f.ui.mascota->itemText(i);
        return r;
    };
    {
        FormularioCita f(agenda, *db, MANANA);
        QStringList duenos;
        for (int i = 0; i < f.ui.dueno->count(); ++i) duenos << f.ui.dueno->itemText(i);
        // The telephone is added to the label only where a name is repeated, which is why Rosa
        // appears without hers.
        EXPECT_EQ(duenos, (QStringList{"", "Juan Pérez  ·  5511111111", "Juan Pérez  ·  5522222222", "Rosa Díaz"}));
        // The bare name of two clients names neither: a typed owner without id.
        f.ui.dueno->setEditText(QStringLiteral("Juan Pérez"));
        EXPECT_FALSE(f.cliente_id());
        EXPECT_EQ(mascotas(f), QStringList{""});
        EXPECT_TRUE(f.ui.telefono->text().isEmpty());
        // Picking the second namesake's entry chooses that client and only its pets.
        f.ui.dueno->setCurrentIndex(2);
        EXPECT_EQ(f.cliente_id(), juan2);
        EXPECT_EQ(mascotas(f), (QStringList{"", "Michi (Gato)"}));
        EXPECT_EQ(f.ui.telefono->text(), "5522222222");
        // Entry 0 is the blank one, so 1 is Michi.
        f.ui.mascota->setCurrentIndex(1);
        auto silencio = dialogos_qt::silenciar();
        f.ui.apartar->click();
        // On failure the first recorded dialog is printed, which tells why the form refused to
        // save.
        ASSERT_TRUE(f.guardado()) << (silencio.registro().isEmpty() ? "" : silencio.registro()[0].mensaje.toStdString());
        const Fila c = *db->obtener_cita(*f.cita_id());
        EXPECT_EQ(c.entero(QStringLiteral("cliente_id")), juan2);
        // The stored name is the client's own, without the telephone that the list label carries.
        EXPECT_EQ(c.texto(QStringLiteral("nombre_cliente")), "Juan Pérez");
        EXPECT_EQ(c.entero(QStringLiteral("mascota_id")), michi);
        EXPECT_EQ(c.texto(QStringLiteral("telefono")), "5522222222");
    }
    {
        FormularioCita f(agenda, *db, MANANA);
        // The first of the namesakes, to prove that the choice follows the entry and not merely
        // the shared name.
        f.ui.dueno->setCurrentIndex(1);
        auto silencio = dialogos_qt::silenciar();
        f.ui.apartar->click();
        ASSERT_TRUE(f.guardado());
        EXPECT_EQ(db->obtener_cita(*f.cita_id())->entero(QStringLiteral("cliente_id")), juan1);
    }
    {
        FormularioCita f(agenda, *db, MANANA);
        const struct Caso {
            QString texto;
            std::optional<qint64> cliente;
        } casos[] = {{"  Rosa Díaz  ", rosa}, {"rosa díaz", std::nullopt}, {"Rosa Día", std::nullopt}, {"Rosa Díaz", rosa}};
        // Spaces around the name are ignored, but case and the full spelling count, so "rosa díaz"
        // and "Rosa Día" match nobody. The pets follow each answer at once and are sorted by name:
        // Azul comes before Bola although it was added later.
        for (const Caso& c : casos) {
            f.ui.dueno->setEditText(c.texto);
            EXPECT_EQ(f.cliente_id(), c.cliente) << c.texto.toStdString();
            EXPECT_EQ(mascotas(f), c.cliente ? (QStringList{"", "Azul (Ave)", "Bola (Gato)"}) : QStringList{""});
        }
        // The telephone filled from the client stays when the owner changes; a typed one is never replaced.
        EXPECT_EQ(f.ui.telefono->text(), "5533333333");
        f.ui.mascota->setCurrentIndex(2);
        // Deleting the last letter leaves "Rosa Día", which is no client, so the pet chosen above
        // must disappear together with the list.
        f.ui.dueno->lineEdit()->backspace();
        EXPECT_EQ(mascotas(f), QStringList{""});
        EXPECT_EQ(f.ui.telefono->text(), "5533333333");
        f.ui.telefono->setText(QStringLiteral("5599999999"));
        f.ui.dueno->setEditText(QStringLiteral("Rosa Díaz"));
        EXPECT_EQ(f.ui.telefono->text(), "5599999999");
    }
    {
        // Typing key by key reaches the same answer as setting the text.
        FormularioCita f(agenda, *db, MANANA);
        // Shown without blocking, so the keys can be sent from the test itself. The accented
        // letter takes the separate key-event path in teclear.
        f.show();
        pruebas_qt::teclear(f.ui.dueno->lineEdit(), QStringLiteral("Rosa Díaz"));
        EXPECT_EQ(f.ui.dueno->currentText(), "Rosa Díaz");
        EXPECT_EQ(f.cliente_id(), rosa);
        f.reject();
    }
}

TEST_F(Agenda, AreasServiciosYDuracionPropuesta) {
    // The category is stored with spaces around it and in lower case. It is listed trimmed, but
    // stays a separate area from "Estética".
    db->agregar_servicio(QStringLiteral("Corte"), 180.0, {.categoria = QStringLiteral(" estética "), .duracion_minutos = 60});
    abrir_agenda();
    FormularioCita f(agenda, *db);
    QStringList areas;
    for (int i = 0; i < f.ui.area->count(); ++i) areas << f.ui.area->itemText(i);
    EXPECT_EQ(areas, (QStringList{"Todas", "Consulta", "Estética", "estética"}));
    QStringList servicios;
    for (int i = 0; i < f.ui.servicio->count(); ++i) servicios << f.ui.servicio->itemText(i);
    EXPECT_EQ(servicios, (QStringList{"Baño — $250.00", "Consulta general — $1,250.00", "Corte — $180.00"}));
    // No date was given to this form, so it starts on the day of the fixed clock.
    EXPECT_EQ(f.ui.fecha->date(), QDate(2024, 3, 4));
    EXPECT_EQ(f.ui.hora->currentText(), "10:00");
    // The first service (45 minutes) moved the preset 30; one of 40 leaves the list where it was.
    EXPECT_EQ(f.ui.duracion->currentText(), "45");
    f.ui.servicio->setCurrentIndex(1);
    EXPECT_EQ(f.ui.duracion->currentText(), "45");
    f.ui.servicio->setCurrentIndex(2);
    EXPECT_EQ(f.ui.duracion->currentText(), "60");
    // Only the bath belongs to this area, since the haircut is filed under the lower-case one.
    // Refilling the list selects the bath again, and the duration returns from 60 to its 45.
    f.ui.area->setCurrentIndex(2);
    EXPECT_EQ(f.ui.servicio->count(), 1);
    EXPECT_EQ(f.ui.servicio->itemText(0), "Baño — $250.00");
    EXPECT_EQ(f.ui.duracion->currentText(), "45");

    {
        // An owner made only of spaces counts as missing.
        f.ui.dueno->setEditText(QStringLiteral("   "));
        auto silencio = dialogos_qt::silenciar();
        f.ui.apartar->click();
        EXPECT_EQ(silencio.registro(), QList<Registro>{error("Falta el dueño", "Escribe de quién es la cita.")});
        EXPECT_FALSE(f.guardado());
    }
    // Without any category the fixed areas follow "Todas", and most of them hold no service.
    for (const qint64 id : {bano, consulta})
        db->editar_servicio(id, db->obtener_servicio(id)->texto(QStringLiteral("nombre")), 100.0, {.categoria = QString()});
    // The haircut was added without keeping its id, so it is looked up by name. All three services
    // must lose their category, because a single one left would keep the list of areas built from
    // the data.
    db->editar_servicio(db->buscar_servicios(QStringLiteral("Corte"))[0].entero(QStringLiteral("id")),
                        QStringLiteral("Corte"), 180.0, {.categoria = QString()});
    // A second form is built after the edits, so that its areas are read from the services as they
    // are now.
    FormularioCita sin_areas(agenda, *db);
    QStringList fijas;
    for (int i = 0; i < sin_areas.ui.area->count(); ++i) fijas << sin_areas.ui.area->itemText(i);
    EXPECT_EQ(fijas, QStringList{"Todas"} + utilidades::CATEGORIAS_SERVICIO);
    // No service is filed under this area, so the list is left empty and the attempt has to stop
    // at the missing service even though the owner is filled in.
    sin_areas.ui.area->setCurrentIndex(sin_areas.ui.area->findText(QStringLiteral("Cirugía")));
    EXPECT_EQ(sin_areas.ui.servicio->count(), 0);
    sin_areas.ui.dueno->setEditText(QStringLiteral("Alguien"));
    auto silencio = dialogos_qt::silenciar();
    sin_areas.ui.apartar->click();
    EXPECT_EQ(silencio.registro(), QList<Registro>{error("Falta el servicio", "Elige qué se le va a hacer.")});
    EXPECT_FALSE(sin_areas.guardado());
    // Neither of the refused forms may have left an appointment behind.
    EXPECT_TRUE(db->listar_citas_dia(HOY).isEmpty());
}

// ---- the day ----

TEST_F(Agenda, ElResumenCuentaElDiaEnteroSinImportarLosFiltros) {
    const qint64 cliente = db->agregar_cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5533333333"), {}, {});
    const qint64 bola = db->agregar_mascota(cliente, QStringLiteral("Bola"), QStringLiteral("Gato"));
    const qint64 lola = db->agregar_mascota(cliente, QStringLiteral("Lola"), QStringLiteral("Perro"));
    // Eight appointments give the counts checked below. Rosa, Pedro, Luis and Ana María are
    // pending, Marta attended, Jorge cancelled, and Lucía and Elena missed theirs. Only Pedro and
    // Luis count as unassigned, because the two missed ones are no longer waiting for anybody.
    cita(QStringLiteral("Rosa Díaz"), QStringLiteral("10:00"), QStringLiteral("beto"), HOY, 30, bola);
    cita(QStringLiteral("Pedro"), QStringLiteral("10:00"), std::nullopt, HOY, 30, lola);
    cita(QStringLiteral("Luis"), QStringLiteral("11:00"));
    const qint64 fantasma = cita(QStringLiteral("Ana María"), QStringLiteral("12:00"), QStringLiteral("nadie"));
    const qint64 atendida = cita(QStringLiteral("Marta"), QStringLiteral("13:00"), QStringLiteral("ana"));
    const qint64 cancelada = cita(QStringLiteral("Jorge"), QStringLiteral("14:00"), QStringLiteral("beto"));
    const qint64 falto = cita(QStringLiteral("Lucía"), QStringLiteral("15:00"));
    const qint64 falto2 = cita(QStringLiteral("Elena"), QStringLiteral("16:00"));
    db->cambiar_estado_cita(atendida, QStringLiteral("Atendida"));
    db->cambiar_estado_cita(cancelada, QStringLiteral("Cancelada"));
    db->cambiar_estado_cita(falto, QStringLiteral("No asistió"));
    db->cambiar_estado_cita(falto2, QStringLiteral("No asistió"));
    (void)fantasma;
    // A day whose only appointment is cancelled separates what the table shows from what the
    // summary counts.
    cita(QStringLiteral("Solo cancelada"), QStringLiteral("10:00"), std::nullopt, MANANA);
    db->cambiar_estado_cita(db->listar_citas_dia(MANANA)[0].entero(QStringLiteral("id")), QStringLiteral("Cancelada"));
    abrir_agenda();

    const QString dia_completo = QStringLiteral(
        "8 citas: 4 por atender, 1 atendida, 1 cancelada, 2 no asistieron  ·  ⚠ 2 sin asignar a nadie");
    EXPECT_EQ(agenda->ui.dia->text(), "Lunes 4 de marzo de 2024");
    EXPECT_EQ(agenda->ui.resumen->text(), dia_completo);
    // Seven of the eight appointments are listed, because the cancelled one at 14:00 stays hidden
    // until its box is ticked.
    EXPECT_EQ(columna(0), (QStringList{"10:00 – 10:30", "10:00 – 10:30", "11:00 – 11:30", "12:00 – 12:30",
                                       "13:00 – 13:30", "15:00 – 15:30", "16:00 – 16:30"}));
    EXPECT_EQ(columna(1), (QStringList{"Bola (Gato)", "Lola (Perro)", "—", "—", "—", "—", "—"}));
    EXPECT_EQ(columna(3)[0], "—");
    // A user name that matches no employee reads "sin asignar" but is not counted as unassigned.
    EXPECT_EQ(columna(5), (QStringList{"Roberto Díaz Soto", "sin asignar", "sin asignar", "sin asignar",
                                       "Ana López Ruiz", "sin asignar", "sin asignar"}));
    // The text colour follows the status: blue for pending, green for attended, red for missed
    // and, further down, grey for cancelled. The rows are numbered in the source model, where row
    // 5 is the missed one at 15:00 as long as the hidden 14:00 is left out.
    EXPECT_EQ(agenda->modelo->data(agenda->modelo->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor("#1a4f8a"));
    EXPECT_EQ(agenda->modelo->data(agenda->modelo->index(4, 0), Qt::ForegroundRole).value<QColor>(), QColor("#1b7f3b"));
    EXPECT_EQ(agenda->modelo->data(agenda->modelo->index(5, 0), Qt::ForegroundRole).value<QColor>(), QColor("#b3261e"));

    QStringList filtro;
    for (int i = 0; i < agenda->ui.atiende->count(); ++i) filtro << agenda->ui.atiende->itemText(i);
    EXPECT_EQ(filtro, (QStringList{"Todos", "Ana López Ruiz", "Roberto Díaz Soto"}));
    // Roberto's appointments are Rosa's and the cancelled one of Jorge, so one row shows now and
    // two once the box is ticked. The summary must not move with either filter.
    agenda->ui.atiende->setCurrentIndex(2);
    EXPECT_EQ(columna(2), QStringList{"Rosa Díaz"});
    EXPECT_EQ(agenda->ui.resumen->text(), dia_completo);
    agenda->ui.ver_canceladas->setChecked(true);
    EXPECT_EQ(columna(2), (QStringList{"Rosa Díaz", "Jorge"}));
    EXPECT_EQ(agenda->modelo->data(agenda->modelo->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor("#777777"));
    agenda->ui.atiende->setCurrentIndex(0);
    EXPECT_EQ(columna(0).size(), 8);

    const struct Caso {
        QPushButton* boton;
        QString fecha;
        int filas;
        QString resumen;
    } casos[] = {
        {agenda->ui.siguiente, MANANA, 1, "1 cita: 1 cancelada"},
        {agenda->ui.siguiente, "2024-03-06", 0, "No hay citas ese día."},
        {agenda->ui.hoy, HOY, 8, dia_completo},
        {agenda->ui.anterior, "2024-03-03", 0, "No hay citas ese día."},
    };
    // The box is cleared before moving between days, so tomorrow's cancelled appointment gives an
    // empty table while the summary still counts it.
    agenda->ui.ver_canceladas->setChecked(false);
    // The cases run in order on the same window and each click starts where the last one ended:
    // the 5th, the 6th, back to the 4th with the today button, then the 3rd.
    for (const Caso& c : casos) {
        c.boton->click();
        EXPECT_EQ(agenda->fecha_mostrada(), c.fecha);
        EXPECT_EQ(agenda->ui.tabla->model()->rowCount(), c.fecha == HOY ? 7 : 0) << c.fecha.toStdString();
        EXPECT_EQ(agenda->ui.resumen->text(), c.resumen);
    }
    EXPECT_EQ(agenda->ui.dia->text(), "Domingo 3 de marzo de 2024");
}

TEST_F(Agenda, UnEmpleadoDadoDeBajaConservaSuNombrePeroSaleDelFiltro) {
    const qint64 carla = db->crear_empleado(QStringLiteral("carla"), QStringLiteral("clave3"),
                                            QStringLiteral("Carla Ruiz Peña"), false);
    cita(QStringLiteral("Juan"), QStringLiteral("10:00"), QStringLiteral("carla"));
    // The change is made after the booking and before the window opens, so the book reads an
    // employee who has left but still has an appointment.
    db->editar_empleado(carla, QStringLiteral("Carla Ruiz Peña"), false, false);
    abrir_agenda();
    EXPECT_EQ(columna(5), QStringList{"Carla Ruiz Peña"});
    // Absent from the filter, yet the appointment has her as its employee, so the summary below
    // carries no warning about unassigned ones.
    EXPECT_EQ(agenda->ui.atiende->findText(QStringLiteral("Carla Ruiz Peña")), -1);
    EXPECT_EQ(agenda->ui.resumen->text(), "1 cita: 1 por atender");
}

TEST_F(Agenda, LosAvisosDeCadaBotonSegunLaCita) {
    // This appointment has a pet and the others do not, which shows both wordings: the questions
    // name Firulais here and the owner, Marta, there.
    const qint64 perro = db->agregar_mascota(db->agregar_cliente(QStringLiteral("Rosa"), QStringLiteral("5533333333"), {}, {}),
                                             QStringLiteral("Firulais"), QStringLiteral("Perro"));
    const qint64 programada = cita(QStringLiteral("Rosa"), QStringLiteral("10:00"), std::nullopt, HOY, 30, perro);
    const qint64 falto = cita(QStringLiteral("Luis"), QStringLiteral("11:00"));
    const qint64 cancelada = cita(QStringLiteral("Marta"), QStringLiteral("12:00"));
    db->cambiar_estado_cita(falto, QStringLiteral("No asistió"));
    db->cambiar_estado_cita(cancelada, QStringLiteral("Cancelada"));
    abrir_agenda();
    // Without this the 12:00 row could not be selected, and the one at 10:00 would vanish as soon
    // as a case cancels it.
    agenda->ui.ver_canceladas->setChecked(true);

    const QString sin_elegir = QStringLiteral("Selecciona una cita primero.");
    const struct Caso {
        const char* hora;  // empty: nothing selected
        // A pointer to member names the button, so the table of cases can be written without
        // repeating the window in every row.
        QPushButton* VentanaAgenda::Ui::*boton;
        bool respuesta;
        QList<Registro> cajas;
    } casos[] = {
        {"", &VentanaAgenda::Ui::mover, true, {info("Aviso", sin_elegir)}},
        {"", &VentanaAgenda::Ui::cobrar, true, {info("Aviso", sin_elegir)}},
        {"", &VentanaAgenda::Ui::no_asistio, true, {info("Aviso", sin_elegir)}},
        {"", &VentanaAgenda::Ui::cancelar, true, {info("Aviso", sin_elegir)}},
        {"11:00", &VentanaAgenda::Ui::cobrar, true, {info("Aviso", "Esa cita está no asistió.")}},
        {"11:00", &VentanaAgenda::Ui::mover, true, {info("Aviso", "La cita está no asistió; ya no se puede mover.")}},
        {"12:00", &VentanaAgenda::Ui::cobrar, true, {info("Aviso", "Esa cita está cancelada.")}},
        {"12:00", &VentanaAgenda::Ui::cancelar, true,
         {pregunta("Confirmar", "¿Cancelar la cita de Marta (12:00)?\n\nSu horario queda libre."),
          error("Error", "La cita ya está cancelada.")}},
        {"10:00", &VentanaAgenda::Ui::no_asistio, false,
         {pregunta("Confirmar", "¿Marcar que Firulais no asistió a su cita de las 10:00?")}},
        {"10:00", &VentanaAgenda::Ui::cancelar, true,
         {pregunta("Confirmar", "¿Cancelar la cita de Firulais (10:00)?\n\nSu horario queda libre.")}},
        // Cancelled, then missed: the store allows it.
        {"10:00", &VentanaAgenda::Ui::no_asistio, true,
         {pregunta("Confirmar", "¿Marcar que Firulais no asistió a su cita de las 10:00?")}},
    };
    // The order of the cases matters, since the 10:00 appointment carries its status along.
    // Answering no leaves it pending, the next case cancels it, and the last turns the cancelled
    // one into a missed one.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.hora);
        // Clearing first keeps a selection from the previous case from reaching the ones that
        // expect nothing to be selected.
        agenda->ui.tabla->clearSelection();
        if (*c.hora) elegir(QString::fromLatin1(c.hora));
        // The answer given to any question is part of the case. Cancelling the 12:00 appointment
        // asks first and fails afterwards, so both dialogs are expected, in that order.
        auto silencio = dialogos_qt::silenciar(c.respuesta);
        (agenda->ui.*c.boton)->click();
        EXPECT_EQ(silencio.registro(), c.cajas);
    }
    EXPECT_EQ(estado(programada), "No asistió");
    EXPECT_EQ(estado(cancelada), "Cancelada");
    EXPECT_EQ(auditorias(QStringLiteral("CAMBIAR_ESTADO_CITA")), 4);  // two set up here, two through the book
    EXPECT_EQ(agenda->ui.resumen->text(), "3 citas: 1 cancelada, 2 no asistieron");
}

// ---- moving ----

TEST_F(Agenda, MoverConservaElEmpleadoYUnaDuracionFueraDeLaLista) {
    // Forty minutes is not among the durations of the booking form, so the move dialog has to
    // offer it itself or the appointment would change length when moved.
    const qint64 id = cita(QStringLiteral("Juan Pérez"), QStringLiteral("10:00"), QStringLiteral("beto"), HOY, 40);
    cita(QStringLiteral("Otro"), QStringLiteral("16:00"), QStringLiteral("beto"), MANANA);
    abrir_agenda();
    elegir(QStringLiteral("10:00"));
    int vistas = 0;
    AlMostrarse<DialogoMoverCita> mover([&](DialogoMoverCita* d) {
        ++vistas;
        EXPECT_EQ(d->windowTitle(), "Mover cita");
        EXPECT_EQ(d->ui.explicacion->text(), "Juan Pérez — Baño\nAhora: lunes 4 de marzo de 2024 a las 10:00");
        EXPECT_EQ(d->ui.fecha->date(), QDate(2024, 3, 4));
        EXPECT_EQ(d->ui.hora->currentText(), "10:00");
        EXPECT_EQ(d->ui.duracion->currentText(), "40");
        EXPECT_EQ(d->ui.duracion->count(), 11);
        EXPECT_EQ(d->ui.empleado->currentText(), "Roberto Díaz Soto");
        const struct Caso {
            QDate fecha;
            QString hora;
            QString mensaje;
        } rechazos[] = {
            {QDate(2024, 3, 3), "12:00",
             "No se puede agendar en una fecha que ya pasó (2024-03-03). Elige hoy o un día posterior."},
            {QDate(2024, 3, 5), "15:45", "Esa persona ya tiene una cita de 16:00 a 16:30 (Baño de Otro)."},
            {QDate(2024, 3, 5), "24:00", "Esa hora no existe."},
        };
        for (const Caso& c : rechazos) {
            d->ui.fecha->setDate(c.fecha);
            d->ui.hora->setEditText(c.hora);
            // A new recorder for each attempt, so that each list holds a single error.
            auto silencio = dialogos_qt::silenciar();
            d->ui.mover->click();
            EXPECT_EQ(silencio.registro(), (QList<Registro>{error("No se pudo mover", c.mensaje)}));
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->ui.hora->currentText(), c.hora);
        }
        d->ui.fecha->setDate(QDate(2024, 3, 5));
        d->ui.hora->setEditText(QStringLiteral("12:00"));
        d->ui.empleado->setCurrentIndex(0);  // nobody chosen: the stored employee stays
        auto silencio = dialogos_qt::silenciar();
        d->ui.mover->click();
        EXPECT_TRUE(silencio.registro().isEmpty());
        EXPECT_TRUE(d->guardado());
    });
    agenda->ui.mover->click();
    // Shows that the dialog opened exactly once; otherwise the checks inside the handler might
    // never have run.
    ASSERT_EQ(vistas, 1);
    const Fila c = *db->obtener_cita(id);
    EXPECT_EQ(c.texto(QStringLiteral("fecha")), MANANA);
    EXPECT_EQ(c.texto(QStringLiteral("hora")), "12:00");
    EXPECT_EQ(c.entero(QStringLiteral("duracion_minutos")), 40);
    EXPECT_EQ(c.texto(QStringLiteral("empleado_atendio")), "beto");
    EXPECT_EQ(auditorias(QStringLiteral("MOVER_CITA")), 1);
    // It left the shown day; on its new day the selection follows it across a refresh.
    EXPECT_EQ(agenda->ui.tabla->model()->rowCount(), 0);
    agenda->ui.siguiente->click();
    elegir(QStringLiteral("12:00"));
    agenda->refrescar();
    // Maps the selected row of the view back to its record, so the comparison is by id and not by
    // row position.
    const auto elegida = tablas_qt::fila_elegida(agenda->ui.tabla, agenda->proxy, agenda->modelo);
    ASSERT_TRUE(elegida);
    EXPECT_EQ(elegida->entero(QStringLiteral("id")), id);

    // Saving unchanged keeps everything, the extra duration too, and is still audited.
    {
        AlMostrarse<DialogoMoverCita> igual([](DialogoMoverCita* d) { d->ui.mover->click(); });
        // A double click opens the same dialog as the button. Row 0 is the moved appointment,
        // since 12:00 comes before the other one at 16:00.
        emit agenda->ui.tabla->doubleClicked(agenda->ui.tabla->model()->index(0, 0));
    }
    const Fila despues = *db->obtener_cita(id);
    EXPECT_EQ(despues.texto(QStringLiteral("hora")), "12:00");
    EXPECT_EQ(despues.entero(QStringLiteral("duracion_minutos")), 40);
    EXPECT_EQ(despues.texto(QStringLiteral("empleado_atendio")), "beto");
    EXPECT_EQ(auditorias(QStringLiteral("MOVER_CITA")), 2);
}

// ---- the charge ----

class AgendaCobro : public Agenda {
protected:
    void cobrar_en_caja() {
        // The handler must exist before the checkout button is clicked, because it pays and
        // confirms when the dialog appears. The 1000 received covers both tests, whose carts hold
        // two baths for 500 in total.
        AlMostrarse<DialogoFinalizarVenta> pagar([](DialogoFinalizarVenta* d) {
            d->recibido->setValue(1000);
            d->boton_confirmar->click();
        });
        auto* caja = qobject_cast<TabVentas*>(ventana->pantalla(QStringLiteral("ventas")));
        // On failure this leaves only the helper, and the test goes on without a sale, which its
        // check on the number of tickets then reveals.
        ASSERT_TRUE(caja);
        caja->boton_finalizar->click();
    }
};

TEST_F(AgendaCobro, CobrarLlevaElServicioConSuCostoYLaVentaLaMarcaAtendidaUnaVez) {
    db->abrir_turno(QStringLiteral("ana"), 100.0);
    const qint64 id = cita(QStringLiteral("Juan Pérez"), QStringLiteral("10:00"), QStringLiteral("beto"));
    abrir_agenda();
    elegir(QStringLiteral("10:00"));
    agenda->ui.cobrar->click();
    EXPECT_EQ(ventana->pantalla_actual, QStringLiteral("ventas"));
    // Charging switches to the sales screen, so the book has to be shown again and the row picked
    // anew for the second click.
    ventana->mostrar(QStringLiteral("agenda"));
    elegir(QStringLiteral("10:00"));
    agenda->ui.cobrar->click();  // twice: two lines, and the appointment still waits
    auto* caja = qobject_cast<TabVentas*>(ventana->pantalla(QStringLiteral("ventas")));
    ASSERT_EQ(caja->carrito.size(), 2);
    // Both lines carry everything the sale needs: the service with its price and cost, the
    // employee who attended and the id of the appointment to mark.
    for (const Renglon& r : caja->carrito) {
        EXPECT_EQ(r.servicio_id, bano);
        EXPECT_EQ(r.nombre, "Baño");
        EXPECT_EQ(r.cantidad, 1);
        EXPECT_DOUBLE_EQ(r.precio_unitario, 250.0);
        EXPECT_DOUBLE_EQ(r.costo_unitario, 80.0);
        EXPECT_EQ(r.empleado_atendio, QStringLiteral("beto"));
        EXPECT_EQ(r.cita_id, id);
    }
    // Filling the cart does not touch the appointment; only a recorded sale marks it as attended.
    EXPECT_EQ(estado(id), "Programada");
    ventana->mostrar(QStringLiteral("agenda"));
    EXPECT_EQ(agenda->ui.resumen->text(), "1 cita: 1 por atender");

    cobrar_en_caja();
    ASSERT_EQ(tickets.size(), 1);
    const Fila c = *db->obtener_cita(id);
    EXPECT_EQ(c.texto(QStringLiteral("estado")), "Atendida");
    EXPECT_EQ(c.entero(QStringLiteral("venta_id")), tickets[0]);
    // Two lines point to the same appointment, but its status may change and be logged only once.
    EXPECT_EQ(auditorias(QStringLiteral("CAMBIAR_ESTADO_CITA")), 1);
    const VentaConDetalle v = db->obtener_venta(tickets[0]);
    ASSERT_EQ(v.detalle.size(), 2);
    // Two baths at an estimated cost of 80 each.
    EXPECT_DOUBLE_EQ(v.venta->real(QStringLiteral("costo_total")), 160.0);
    EXPECT_EQ(v.detalle[0].texto(QStringLiteral("empleado_atendio")), "beto");
    ventana->mostrar(QStringLiteral("agenda"));
    EXPECT_EQ(agenda->ui.resumen->text(), "1 cita: 1 atendida");
}

TEST_F(AgendaCobro, UnaCitaCanceladaAntesDeLaVentaSigueCanceladaYLaVentaSeRegistra) {
    db->abrir_turno(QStringLiteral("ana"), 100.0);
    const qint64 cancelada = cita(QStringLiteral("Juan Pérez"), QStringLiteral("10:00"));
    const qint64 otra = cita(QStringLiteral("Rosa"), QStringLiteral("11:00"));
    abrir_agenda();
    // Both appointments go into the same cart, so a single sale has one line to mark as attended
    // and one that was cancelled in between.
    for (const char* hora : {"10:00", "11:00"}) {
        ventana->mostrar(QStringLiteral("agenda"));
        elegir(QString::fromLatin1(hora));
        agenda->ui.cobrar->click();
    }
    // Cancelled meanwhile from the phone, on its own connection.
    otra_conexion()->cambiar_estado_cita(cancelada, QStringLiteral("Cancelada"));
    cobrar_en_caja();
    ASSERT_EQ(tickets.size(), 1);
    // The cancelled appointment does not hold up the sale: both lines are recorded, but it stays
    // cancelled and without a sale id, while the other is marked and linked as usual.
    EXPECT_EQ(db->obtener_venta(tickets[0]).detalle.size(), 2);
    const Fila c = *db->obtener_cita(cancelada);
    EXPECT_EQ(c.texto(QStringLiteral("estado")), "Cancelada");
    EXPECT_TRUE(c.es_nulo(QStringLiteral("venta_id")));
    EXPECT_EQ(estado(otra), "Atendida");
    EXPECT_EQ(db->obtener_cita(otra)->entero(QStringLiteral("venta_id")), tickets[0]);
}

TEST_F(Agenda, SinCobradorElBotonLoDice) {
    cita(QStringLiteral("Juan"), QStringLiteral("10:00"));
    // The book is built on its own with an empty charge callback, so there is no sales screen to
    // hand the appointment to and the button can only answer with a notice.
    VentanaAgenda suelta(*db, [] { return QStringLiteral("ana"); }, {}, false, false);
    suelta.refrescar();
    EXPECT_EQ(suelta.windowTitle(), "Agenda de citas");
    ASSERT_TRUE(suelta.ui.cerrar);
    // The row helpers work through this member, so it is pointed at the local window for the rest
    // of the test.
    agenda = &suelta;
    elegir(QStringLiteral("10:00"));
    auto silencio = dialogos_qt::silenciar();
    suelta.ui.cobrar->click();
    EXPECT_EQ(silencio.registro(), (QList<Registro>{info("Aviso", "El cobro se hace desde la pestaña de Ventas.")}));
    // The local window dies at the end of this test while the fixture lives on, so the pointer is
    // cleared before it dangles.
    agenda = nullptr;
}

}  // namespace
