#ifndef QUARNO_VOXEL_H
#define QUARNO_VOXEL_H

#include <cstdint>
#include <vector>

namespace quarno {

// The scattering angles (degrees) recorded in one cell of the scattering
// volume, and their statistics. The user raises count once per recorded
// track and adds the angle with memTheta, addTheta and addThetaQuadro; after
// the last track the statistics are set in the order setThetaM,
// setThetaQuadroM, setSigma, setError (setSigma needs thetaM).
class Voxel {
public:
    Voxel() = default;

    void addTheta(double theta) { sumTheta += theta; }
    void addThetaQuadro(double thetaSquared) { sumThetaQuadro += thetaSquared; }
    void memTheta(double theta) { thetas.push_back(theta); }

    // Mean angle; 0 without tracks.
    void setThetaM();
    // Mean squared angle; 0 without tracks.
    void setThetaQuadroM();
    // Root mean square deviation of the stored angles from thetaM, over
    // count (not the number stored); consumes the stored angles and starts
    // from the value sigma already holds.
    void setSigma();
    // 1/sqrt(2(count - 1)); 1 for count 0 or 1.
    void setError();

    double getSumTheta() const { return sumTheta; }
    double getThetaM() const { return thetaM; }
    double getSumThetaQuadro() const { return sumThetaQuadro; }
    double getThetaQuadroM() const { return thetaQuadroM; }
    double getSigma() const { return sigma; }
    double getError() const { return error; }

    // Tracks recorded; changed by the user only.
    int32_t count = 0;

private:
    double thetaM = 0;
    double sumTheta = 0;
    double thetaQuadroM = 0;
    double sumThetaQuadro = 0;
    double sigma = 0;
    double error = 0;
    std::vector<double> thetas;
};

} // namespace quarno

#endif
