// What the x86 forms of the conversion kernels need: whether this build can have them, and the
// function attribute that lets one function use an instruction set the whole build does not
// assume (AVX2, chosen at run time only).
#ifndef TAVDV_ENGINE_DV_CONVERT_X86_H_
#define TAVDV_ENGINE_DV_CONVERT_X86_H_

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define TAVDV_CONVERT_X86 1
#define TAVDV_TARGET(isa) __attribute__((target(isa)))
#else
#define TAVDV_CONVERT_X86 0
#endif

#endif  // TAVDV_ENGINE_DV_CONVERT_X86_H_
