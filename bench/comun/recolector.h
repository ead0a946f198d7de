#pragma once
// A console reporter that keeps the median (real and CPU) of each benchmark, so a program can print
// ratios between benchmarks after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Recolector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string nombre = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medianas[nombre] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
            else if (r.run_type == Run::RT_Iteration && !medianas.count(nombre))
                unicas[nombre] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double tiempo(const std::string& nombre) const { return buscar(nombre).first; }
    double cpu(const std::string& nombre) const { return buscar(nombre).second; }
    // One line of the closing summary: the benchmark's median against its target.
    void informe(const char* que, const char* nombre, double objetivo, int ancho = 52) const {
        const double ms = tiempo(nombre);
        std::printf("%-*s %7.1f ms (objetivo < %.0f ms) %s\n", ancho, que, ms, objetivo,
                    ms < objetivo ? "CUMPLE" : "NO CUMPLE");
    }

private:
    std::pair<double, double> buscar(const std::string& nombre) const {
        if (auto it = medianas.find(nombre); it != medianas.end()) return it->second;
        if (auto it = unicas.find(nombre); it != unicas.end()) return it->second;
        return {0, 0};
    }
    std::map<std::string, std::pair<double, double>> medianas, unicas;
};
