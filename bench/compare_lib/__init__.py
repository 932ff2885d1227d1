"""Helpers of bench/compare: bench data, measuring, the task table and the report."""
