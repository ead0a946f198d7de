#pragma once
// The five-year clinic file shared by every benchmark: built once into /tmp/vet_bench/cinco_anios.db
// (one transaction of prepared inserts, then renamed into place) and reused while it is complete and
// of the current generator version. It is a current file: the store's own opening created its schema.
//
// Its five years end on the day it was generated (ultimo_dia()); a benchmark that needs "today" inside
// the data fixes the clock there: reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0))).
// Benchmarks that write work on their own copy (CopiaDeTrabajo), never on the shared file.
#include <QDate>
#include <QString>

namespace cinco_anios {

// How much the five-year file holds (approximately where marked ~). VET_BENCH_ESCALA=2 asks for the
// ten-year file instead (/tmp/vet_bench/anios_x2.db): twice the span and twice each count but the
// staff, services, suppliers and the busy days' appointments.
inline constexpr int VENTAS = 150000;
inline constexpr int LINEAS_VENTA = 450000;
inline constexpr int PRODUCTOS = 20000;
inline constexpr int CLIENTES = 15000;
inline constexpr int MASCOTAS = 20000;
inline constexpr int AUDITORIA = 100000;
inline constexpr int CONSULTAS = 30000;
inline constexpr int APLICACIONES = 40000;
inline constexpr int CITAS = 25000;             // ~40 a day on the busy days, today and the next week among them
inline constexpr int CITAS_DIA_OCUPADO = 40;
inline constexpr int EMPLEADOS = 6;             // "admin" (administrator) and "cajero1".."cajero5"
inline constexpr int DOCTORES = 8;
inline constexpr int SERVICIOS = 30;
inline constexpr int PROVEEDORES = 40;

// The scale asked for (1 unless VET_BENCH_ESCALA says more).
int escala();

// Every employee signs in with this password.
inline constexpr const char* CONTRASENA = "bench1234";

// Path of the complete shared file, building it first when missing, incomplete or outdated.
QString ruta();
// The last day of the data (the day it was generated).
QDate ultimo_dia();

// A private copy of the shared file for a benchmark that writes; removed when it goes out of scope.
class CopiaDeTrabajo {
public:
    explicit CopiaDeTrabajo(const QString& nombre);
    ~CopiaDeTrabajo();
    CopiaDeTrabajo(const CopiaDeTrabajo&) = delete;
    CopiaDeTrabajo& operator=(const CopiaDeTrabajo&) = delete;
    const QString& ruta() const { return ruta_; }

private:
    QString ruta_;
};

}  // namespace cinco_anios
