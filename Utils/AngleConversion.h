#ifndef QUARNO_ANGLECONVERSION_H
#define QUARNO_ANGLECONVERSION_H

namespace quarno {

// Astronomical angles to radians. The array forms convert count elements
// (nothing when count <= 0); the float forms round the final value to float32.
double masToRad(double milliarcseconds);
void masToRad(double* values, int count);
void masToRad(float* values, int count);

double degToRad(double degrees);
void degToRad(double* values, int count);
void degToRad(float* values, int count);

// Sexagesimal texts: up to three whitespace-separated numbers; reading stops
// at the first field that is not a number, and it and later fields count 0.
double hmsToRad(const char* text);
void hmsToRad(const char* const* texts, double* out, int count);
void hmsToRad(const char* const* texts, float* out, int count);

double dmsToRad(const char* text);
void dmsToRad(const char* const* texts, double* out, int count);
void dmsToRad(const char* const* texts, float* out, int count);

} // namespace quarno

#endif
