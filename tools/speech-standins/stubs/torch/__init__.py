"""A stand-in for PyTorch: the handful of names Corvane's engine servers and checks use.

CUDA is there when the engine folder's standin.json says "cuda": true; "torch_broken": true makes the
import fail, as a build that does not fit the machine would.
"""
import standin_espeak

if standin_espeak.settings().get("torch_broken"):
    raise ImportError("stand-in: this torch build is broken")

__version__ = "2.8.0+standin"
_threads = 1


def set_num_threads(n):
    global _threads
    _threads = int(n)


def get_num_threads():
    return _threads


class dtype:
    def __init__(self, name):
        self.name = name

    def __str__(self):
        return "torch." + self.name

    __repr__ = __str__


bfloat16 = dtype("bfloat16")
float16 = dtype("float16")
float32 = dtype("float32")


class cuda:
    @staticmethod
    def is_available():
        return bool(standin_espeak.settings().get("cuda", False))

    @staticmethod
    def get_device_name(index=0):
        return "Stand-in GPU %d" % index

    @staticmethod
    def is_bf16_supported():
        return True
